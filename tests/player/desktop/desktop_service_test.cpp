// The player on a private session bus, as the desktop's media controls and a second
// start of the program see it: the main window on the fake engine, its desktop service
// on one connection, and the test as a client on another.
#include "desktop_service.h"

#include "main_form.h"
#include "private_session_bus.h"
#include "tag_blocks.h"
#include "window_test_support.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

// The root interface describes the program, the player interface carries playback, and the
// standard properties interface serves Get, Set and PropertiesChanged for both of them.
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A D-Bus value as a plain one: maps and lists of maps come as marshalled arguments.
QVariant Plain(const QVariant &value)
{
    // A variant on the bus arrives wrapped in QDBusVariant. Peeling by recursion means a wrapped
    // map goes on to the map branch below, so callers compare bare values.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return Plain(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // Only maps are unpacked. An argument of another shape falls through and is returned still
        // marshalled.
        if (argument.currentType() == QDBusArgument::MapType) {
            QVariantMap map = qdbus_cast<QVariantMap>(argument);
            // An entry can itself be a wrapped value or a map. Metadata inside a PropertiesChanged
            // signal is such a case, a map within a map.
            for (auto it = map.begin(); it != map.end(); ++it)
                it.value() = Plain(it.value());
            return map;
        }
    }
    return value;
}

// Polls a condition until it holds or the time is up. The condition is tested before the clock, so
// one that already holds returns true at once, without any event being processed.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // The window, the player's service and the client share this thread, so a plain sleep
        // would let nothing happen. Only running the event loop delivers bus signals, posted work
        // and timers.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

// Records the player's signals as the client receives them.
class SignalRecorder : public QObject {
    Q_OBJECT

public:
    // Grows in order of arrival until a test clears it. Changed searches the whole history, so a
    // test that asks about one step only has to clear the list before that step.
    QList<QVariantMap> Changes; // PropertiesChanged of the player interface
    QList<qlonglong> Seeks;     // microseconds

    // Whether some recorded change set Name to Value.
    bool Changed(const QString &name, const QVariant &value) const
    {
        // The contains check keeps a change that lacks the property apart from one that carries an
        // empty value.
        for (const QVariantMap &change : Changes)
            if (change.contains(name) && change.value(name) == value)
                return true;
        return false;
    }

public slots:
    // The fixture connects this slot by its signature as text, so a change of its parameters must
    // be repeated in the SLOT strings of SetUp. The third argument, the names of properties sent
    // without a value, is not recorded.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // The subscription names the object and the properties interface but not whose properties
        // changed, so changes of other interfaces are dropped here.
        if (interface != kPlayerInterface)
            return;
        QVariantMap plain;
        // Values are unpacked on receipt so that Changed and the tests can compare them with a
        // simple ==.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            plain.insert(it.key(), Plain(it.value()));
        Changes.append(plain);
    }
    void seeked(qlonglong position) { Seeks.append(position); }
};

namespace {

// Gives each test a fresh window, engine, folder and recorder, with the service on the "player"
// connection and the test calling it from the "client" connection. Controller signals reach the
// service through connections made in SetUp, and what the service announces comes back over the
// bus into Signals. Only the bus itself is shared by the whole suite, which is why TearDown has to
// close the named connections again.
class DesktopServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Bus = new PrivateSessionBus; }
    static void TearDownTestSuite()
    {
        delete Bus;
        Bus = nullptr;
    }

    void SetUp() override
    {
        TestApp();
        // Skipping here, like a failed ASSERT below, leaves SetUp early. The test body is then not
        // run but TearDown is, so TearDown has to cope with members that were never set.
        if (!Bus->Running())
            GTEST_SKIP() << "dbus-daemon is not installed: no private session bus";
        ASSERT_TRUE(Engine.Loaded()) << "fake engine missing: " << FakeEngine::Path();
        ASSERT_TRUE(Files.isValid());
        ForgetRememberedSettings();
        // This position is static and outlives the window, so without the reset one test would
        // start with the position left by the one before.
        TTaramil::LastReportedPos = 0;
        // The callback receives the form and points its player at the folder of the fake engine,
        // so the test needs no real one.
        Form = std::make_unique<TMainForm>([](TMainForm &form) {
            form.Player->SetDLLPath(QString::fromStdString(FakeEngine::Folder()));
        });
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

        // Two separate connections make the client's calls and the player's signals travel over
        // the bus as they would between two programs.
        PlayerBus = std::make_unique<QDBusConnection>(Bus->Connect(QStringLiteral("player")));
        ClientBus = std::make_unique<QDBusConnection>(Bus->Connect(QStringLiteral("client")));
        ASSERT_TRUE(PlayerBus->isConnected());
        ASSERT_TRUE(ClientBus->isConnected());
        // The service refers to the controller, which is reached through the form, so the form has
        // to exist first and go last.
        Service = std::make_unique<TDesktopService>(*Form->Controller, *PlayerBus);
        ASSERT_TRUE(Service->Register());
        // The service does not hear the controller by itself in this fixture: these two
        // connections carry track changes and seeks to it. With the service as receiver, they end
        // when it is destroyed.
        QObject::connect(Form->Controller, &PlayerController::mediaChanged, Service.get(),
                         &TDesktopService::PublishChanges);
        QObject::connect(Form->Controller, &PlayerController::seeked, Service.get(),
                         &TDesktopService::PublishSeeked);
        // Subscribes the recorder before the test body runs, so that changes made by the test's
        // own first step are caught.
        ClientBus->connect(TDesktopService::kServiceName, TDesktopService::kObjectPath,
                           kPropertiesInterface, QStringLiteral("PropertiesChanged"), &Signals,
                           SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        ClientBus->connect(TDesktopService::kServiceName, TDesktopService::kObjectPath,
                           kPlayerInterface, QStringLiteral("Seeked"), &Signals,
                           SLOT(seeked(qlonglong)));
    }

    void TearDown() override
    {
        // The service goes before the form because it works on the form's controller. Where a test
        // has already reset it, this does nothing.
        Service.reset();
        if (Form) {
            Form->close();
            Form.reset();
        }
        PlayerBus.reset();
        ClientBus.reset();
        // A QDBusConnection object is only a handle, and destroying it does not close a named
        // connection. Closing by name lets the next test open "player" and "client" afresh on the
        // shared bus.
        PrivateSessionBus::Disconnect(QStringLiteral("player"));
        PrivateSessionBus::Disconnect(QStringLiteral("client"));
    }

    // Calls a method of the player's object as a client does; returns the reply.
    QDBusMessage Call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            TDesktopService::kServiceName, TDesktopService::kObjectPath, interface, method);
        call.setArguments(args);
        // The player answers from this very thread: its events run while the client waits.
        const QDBusMessage reply = ClientBus->call(call, QDBus::BlockWithGui, 5000);
        // A failure is recorded but does not stop the test, and the error reply is still returned.
        // A test that wants an error therefore has to send its message itself, as
        // OpenUriWithAnEncodedNulIsRefused does.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }

    QVariant Property(const QString &interface, const QString &name)
    {
        const QDBusMessage reply = Call(kPropertiesInterface, QStringLiteral("Get"), {interface, name});
        // Get answers with a single variant, which Plain unwraps. A reply without arguments gives
        // an invalid QVariant, which toBool() reads as false and toString() as empty text.
        return reply.arguments().isEmpty() ? QVariant() : Plain(reply.arguments().first());
    }

    void SetProperty(const QString &interface, const QString &name, const QVariant &value)
    {
        // Set takes the value as a D-Bus variant. Without the QDBusVariant wrapper the number or
        // text would be sent as its bare type, and the call would have another signature.
        Call(kPropertiesInterface, QStringLiteral("Set"),
             {interface, name, QVariant::fromValue(QDBusVariant(value))});
    }

    QString Status() { return Property(kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(); }
    QVariantMap Metadata() { return Property(kPlayerInterface, QStringLiteral("Metadata")).toMap(); }

    // Writes a file into the test's temporary folder and returns its full path. The default
    // content is 512 zero bytes, with no tag in it. The file is closed as the function returns, so
    // its content is complete before the player opens it.
    QString MakeFile(const QString &name, const QByteArray &content = QByteArray(512, '\0'))
    {
        const QString path = Files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    static PrivateSessionBus *Bus;
    FakeEngine Engine;
    QTemporaryDir Files;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<QDBusConnection> PlayerBus;
    std::unique_ptr<QDBusConnection> ClientBus;
    std::unique_ptr<TDesktopService> Service;
    SignalRecorder Signals;
};

PrivateSessionBus *DesktopServiceTest::Bus = nullptr;

TEST_F(DesktopServiceTest, NamesThePlayerToTheDesktop)
{
    EXPECT_EQ(Property(kRootInterface, QStringLiteral("Identity")).toString(),
              QStringLiteral("Orvane Player"));
    EXPECT_EQ(Property(kRootInterface, QStringLiteral("DesktopEntry")).toString(),
              QStringLiteral("orvaneplayer"));
    EXPECT_TRUE(Property(kRootInterface, QStringLiteral("CanRaise")).toBool());
    EXPECT_TRUE(Property(kRootInterface, QStringLiteral("CanQuit")).toBool());
    EXPECT_FALSE(Property(kRootInterface, QStringLiteral("HasTrackList")).toBool());
    EXPECT_TRUE(Property(kRootInterface, QStringLiteral("SupportedUriSchemes"))
                    .toStringList()
                    .contains(QStringLiteral("file")));
    EXPECT_TRUE(Property(kRootInterface, QStringLiteral("SupportedMimeTypes"))
                    .toStringList()
                    .contains(QStringLiteral("audio/mpeg")));
    EXPECT_TRUE(Property(kPlayerInterface, QStringLiteral("CanControl")).toBool());
    // The rate is compared exactly, which is sound because 1.0 has an exact value as a double.
    EXPECT_EQ(Property(kPlayerInterface, QStringLiteral("Rate")).toDouble(), 1.0);

    // Nothing open yet.
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
    // A D-Bus object path cannot be empty, so the absence of a track is told by the NoTrack path
    // that MPRIS sets aside for it, and by a missing title rather than an empty one.
    const QVariantMap none = Metadata();
    EXPECT_EQ(none.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_FALSE(none.contains(QStringLiteral("xesam:title")));
    EXPECT_FALSE(Property(kPlayerInterface, QStringLiteral("CanPlay")).toBool());
}

TEST_F(DesktopServiceTest, PlaysPausesThroughPlayPauseAndReportsStatusAndMetadata)
{
    // The engine counts in milliseconds and MPRIS in microseconds, so 245900 here has to come back
    // as an mpris:length of 245900000.
    Engine.SetLength(245900);
    using namespace tag_blocks;
    // The tag's title differs from the file name in its capitals and lacks the extension, so the
    // check below shows that the title comes from the tag. An untagged file is titled by its name,
    // as NextAndPreviousWalkTheQueue shows.
    const QString song = MakeFile(QStringLiteral("night drive.mp3"),
                                  Id3v2(3, {{"TIT2", QStringLiteral("Night Drive")},
                                            {"TPE1", QStringLiteral("Orvane Band")},
                                            {"TALB", QStringLiteral("Demo Tapes")}}) +
                                      QByteArray(512, '\0'));
    Call(kPlayerInterface, QStringLiteral("OpenUri"), {QUrl::fromLocalFile(song).toString()});
    // Checked without waiting: OpenUri has the file playing by the time the call returns, unlike a
    // hand-over, which is answered before its files are opened.
    EXPECT_EQ(Engine.State(), PS_Playing);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));

    const QVariantMap metadata = Metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Night Drive"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
              QStringList{QStringLiteral("Orvane Band")});
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Demo Tapes"));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 245900000LL);
    // The URL was sent with a readable space but must be reported fully encoded, with
    // "night%20drive.mp3" at its end.
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:url")).toString(),
              QUrl::fromLocalFile(song).toString(QUrl::FullyEncoded));
    const QString track = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    // Only the prefix is checked, since the rest of the path is the service's own choice.
    EXPECT_TRUE(track.startsWith(QStringLiteral("/org/orvane/Player/Track/"))) << track.toStdString();
    ASSERT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")); }));
    // Changed cannot be used here because it compares whole values, and the Metadata map holds
    // more than the title.
    EXPECT_TRUE(WaitFor([this] {
        for (const QVariantMap &change : Signals.Changes)
            if (change.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")) ==
                QStringLiteral("Night Drive"))
                return true;
        return false;
    }));

    Call(kPlayerInterface, QStringLiteral("PlayPause"));
    EXPECT_EQ(Engine.State(), PS_Paused);
    EXPECT_EQ(Status(), QStringLiteral("Paused"));
    EXPECT_TRUE(Form->Controller->PausedFlag()) << "the window's pause button resumes next";
    EXPECT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")); }));

    Call(kPlayerInterface, QStringLiteral("PlayPause"));
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    // The second Pause must leave the player paused. Only PlayPause switches back and forth.
    Call(kPlayerInterface, QStringLiteral("Pause"));
    Call(kPlayerInterface, QStringLiteral("Pause"));
    EXPECT_EQ(Status(), QStringLiteral("Paused"));
    Call(kPlayerInterface, QStringLiteral("Play"));
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    Call(kPlayerInterface, QStringLiteral("Stop"));
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
    // Stop leaves the file open in the engine, so the Play that follows can start it again without
    // a new OpenUri.
    EXPECT_EQ(Engine.State(), PS_Opened);
    Call(kPlayerInterface, QStringLiteral("Play"));
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
}

TEST_F(DesktopServiceTest, VolumePositionAndSeeking)
{
    Engine.SetLength(245900);
    Form->Controller->OpenFiles({MakeFile(QStringLiteral("a.mp3"))});
    // The new place is set in the engine and then picked up by a timer tick called by hand, so the
    // test does not depend on when the timer fires. 12700 ms reads as 12700000 on the bus.
    Engine.SetPosition(12700);
    Form->Player->TimerTick();
    EXPECT_EQ(Property(kPlayerInterface, QStringLiteral("Position")).toLongLong(), 12700000LL);
    EXPECT_TRUE(Property(kPlayerInterface, QStringLiteral("CanSeek")).toBool());

    // The bus gives volume as a fraction and the controller as a percentage: 0.5 becomes 50 and
    // reads back as 0.5, while 1.7 would be 170 and is held at 100.
    SetProperty(kPlayerInterface, QStringLiteral("Volume"), 0.5);
    EXPECT_EQ(Form->Controller->Volume(), 50);
    EXPECT_EQ(Engine.ScaleFactor(), PlayerController::ScaleFactorForVolume(50));
    EXPECT_EQ(Property(kPlayerInterface, QStringLiteral("Volume")).toDouble(), 0.5);
    EXPECT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("Volume"), 0.5); }));
    SetProperty(kPlayerInterface, QStringLiteral("Volume"), 1.7);
    EXPECT_EQ(Form->Controller->Volume(), 100) << "held at unity gain";

    Engine.ClearLog();
    // Seek takes an offset from the current place: 12700 ms plus 5000000 microseconds, or 5000 ms,
    // gives 17700 ms. The Seeked signal carries the resulting place, not the offset.
    Call(kPlayerInterface, QStringLiteral("Seek"), {qlonglong(5000000)}); // +5 s
    EXPECT_EQ(Engine.Log(), "Seek(17700)");
    EXPECT_TRUE(WaitFor([this] { return Signals.Seeks.contains(17700000LL); }));

    // The track id is kept as the object path it came as, because SetPosition takes an object path
    // and not a text.
    const QVariant track = Metadata().value(QStringLiteral("mpris:trackid"));
    Engine.ClearLog();
    // SetPosition takes a place counted from the start of the file, so 30000000 microseconds is
    // 30000 ms whatever the current position.
    Call(kPlayerInterface, QStringLiteral("SetPosition"), {track, qlonglong(30000000)});
    EXPECT_EQ(Engine.Log(), "Seek(30000)");
    // Another track, or a place outside this one, is left alone.
    Engine.ClearLog();
    Call(kPlayerInterface, QStringLiteral("SetPosition"),
         {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/orvane/Player/Track/999"))),
          qlonglong(1000000)});
    // 300000000 microseconds is 300 s, past the end of a file of 245.9 s, and -1 lies before its
    // start. Both calls are answered normally but must not reach the engine.
    Call(kPlayerInterface, QStringLiteral("SetPosition"), {track, qlonglong(300000000)});
    Call(kPlayerInterface, QStringLiteral("SetPosition"), {track, qlonglong(-1)});
    EXPECT_EQ(Engine.Log(), "");
    // Back before the start means the start.
    Call(kPlayerInterface, QStringLiteral("Seek"), {qlonglong(-600000000)});
    EXPECT_EQ(Engine.Log(), "Seek(0)");
}

// A paused file seeks (and stays paused), and says so; a stopped one does not.
TEST_F(DesktopServiceTest, SeekingWhilePaused)
{
    Engine.SetLength(245900);
    Form->Controller->OpenFiles({MakeFile(QStringLiteral("a.mp3"))});
    Engine.SetPosition(12700);
    Form->Player->TimerTick();
    Call(kPlayerInterface, QStringLiteral("Pause"));
    ASSERT_EQ(Status(), QStringLiteral("Paused"));
    EXPECT_TRUE(Property(kPlayerInterface, QStringLiteral("CanSeek")).toBool());
    Engine.ClearLog();
    Call(kPlayerInterface, QStringLiteral("Seek"), {qlonglong(5000000)});
    EXPECT_EQ(Status(), QStringLiteral("Paused"));
    // The position reported is already the new one, 12700 + 5000 = 17700 ms, although the engine
    // has not been told to move yet.
    EXPECT_EQ(Property(kPlayerInterface, QStringLiteral("Position")).toLongLong(), 17700000LL);
    EXPECT_TRUE(WaitFor([this] { return Signals.Seeks.contains(17700000LL); }));
    // The engine goes there as the file plays on.
    EXPECT_EQ(Engine.Log(), "");
    Call(kPlayerInterface, QStringLiteral("Play"));
    // The order matters: the engine is resumed first and then sent to the place that was
    // remembered while paused.
    EXPECT_EQ(Engine.Log(), "Resume Seek(17700)");
    // Seeking is possible while paused, as checked above, so it is the Stop that must turn CanSeek
    // off.
    Call(kPlayerInterface, QStringLiteral("Pause"));
    Call(kPlayerInterface, QStringLiteral("Stop"));
    EXPECT_FALSE(Property(kPlayerInterface, QStringLiteral("CanSeek")).toBool());
}

// At the end of a file the next one of the queue follows without the player ever
// reading Stopped, neither to a caller nor in an announced change.
TEST_F(DesktopServiceTest, StatusStaysPlayingAcrossATrackChange)
{
    Engine.SetLength(60000);
    const QStringList files = {MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp3"))};
    Form->Controller->OpenFiles(files);
    ASSERT_EQ(Status(), QStringLiteral("Playing"));
    // Lets the announcements of the first file arrive before the list is cleared. One that came
    // later would be taken for part of the track change.
    QTest::qWait(50);
    Signals.Changes.clear();
    // The end of the stream is noticed on a timer tick, so the flag is set first and the tick
    // called by hand.
    Engine.SetEndOfStream(1);
    Form->Player->TimerTick();
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[1]);
    // Taken after the switch, so it names the second file. Its arrival in a Metadata change marks
    // the point up to which the announcements have been received.
    const QString second = TDesktopService::TrackId(Form->Controller->CurrentTrack()).path();
    EXPECT_TRUE(WaitFor([&] {
        for (const QVariantMap &change : Signals.Changes)
            if (change.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("mpris:trackid"))
                    .value<QDBusObjectPath>().path() == second)
                return true;
        return false;
    }));
    // Signals from one connection arrive in the order they were sent, so a Stopped announced ahead
    // of the new track would be in the list by now.
    EXPECT_FALSE(Signals.Changed(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")));
    // The last one ends: now it is Stopped.
    Engine.SetEndOfStream(1);
    Form->Player->TimerTick();
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
    EXPECT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")); }));
}

TEST_F(DesktopServiceTest, NextAndPreviousWalkTheQueue)
{
    Engine.SetLength(60000);
    const QStringList files = {MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp3"))};
    Form->Controller->OpenFiles(files);
    // The first of two files is current, so there is a next one but no previous one. After Next it
    // is the other way round for CanGoNext.
    EXPECT_TRUE(Property(kPlayerInterface, QStringLiteral("CanGoNext")).toBool());
    EXPECT_FALSE(Property(kPlayerInterface, QStringLiteral("CanGoPrevious")).toBool());
    Call(kPlayerInterface, QStringLiteral("Next"));
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[1]);
    // The file carries no tag, so its name with the extension serves as the title.
    EXPECT_EQ(Metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("two.mp3"));
    EXPECT_FALSE(Property(kPlayerInterface, QStringLiteral("CanGoNext")).toBool());
    EXPECT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("CanGoNext"), false); }));
    Call(kPlayerInterface, QStringLiteral("Previous"));
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[0]);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
}

// Repeat and shuffle: set over the bus or from the window's menu, read and announced on
// the bus, and acting on the queue.
TEST_F(DesktopServiceTest, RepeatAndShuffleOverTheBus)
{
    Engine.SetLength(60000);
    const QStringList files = {MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp3"))};
    Form->Controller->OpenFiles(files);
    EXPECT_EQ(Property(kPlayerInterface, QStringLiteral("LoopStatus")).toString(), QStringLiteral("None"));
    EXPECT_FALSE(Property(kPlayerInterface, QStringLiteral("Shuffle")).toBool());

    // Pairs each MPRIS text with the controller's own mode. Starting from None, each entry differs
    // from the mode before it, so every Set is a real change. None comes last and leaves the queue
    // without repeat for the steps that follow.
    const struct {
        const char *Status;
        TMediaControl::TLoop Loop;
    } loops[] = {{"Track", TMediaControl::TLoop::Track},
                 {"Playlist", TMediaControl::TLoop::Playlist},
                 {"None", TMediaControl::TLoop::None}};
    for (const auto &loop : loops) {
        const QString status = QString::fromLatin1(loop.Status);
        SetProperty(kPlayerInterface, QStringLiteral("LoopStatus"), status);
        EXPECT_EQ(Form->Controller->Loop(), loop.Loop) << loop.Status;
        EXPECT_EQ(Property(kPlayerInterface, QStringLiteral("LoopStatus")).toString(), status);
        EXPECT_TRUE(WaitFor([&] { return Signals.Changed(QStringLiteral("LoopStatus"), status); }))
            << loop.Status;
    }
    // A text MPRIS does not know changes nothing.
    SetProperty(kPlayerInterface, QStringLiteral("LoopStatus"), QStringLiteral("Sometimes"));
    EXPECT_EQ(Form->Controller->Loop(), TMediaControl::TLoop::None);

    // Repeat all from the menu: the bus hears of it, and the last file goes on to the first.
    Form->Controller->Actions().RepeatAll->trigger();
    EXPECT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("LoopStatus"), QStringLiteral("Playlist")); }));
    // Goes to the second and last file. Without repeat CanGoNext would be false there, as in
    // NextAndPreviousWalkTheQueue. With it the next call wraps round to the first.
    Call(kPlayerInterface, QStringLiteral("Next"));
    EXPECT_TRUE(Property(kPlayerInterface, QStringLiteral("CanGoNext")).toBool());
    Call(kPlayerInterface, QStringLiteral("Next"));
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[0]);

    SetProperty(kPlayerInterface, QStringLiteral("Shuffle"), true);
    EXPECT_TRUE(Form->Controller->Shuffle());
    // Shuffle set over the bus has to show in the menu too, and the trigger below then switches it
    // off from there.
    EXPECT_TRUE(Form->Controller->Actions().Shuffle->isChecked());
    EXPECT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("Shuffle"), true); }));
    Form->Controller->Actions().Shuffle->trigger();
    EXPECT_FALSE(Form->Controller->Shuffle());
    EXPECT_TRUE(WaitFor([this] { return Signals.Changed(QStringLiteral("Shuffle"), false); }));
}

TEST_F(DesktopServiceTest, ASecondStartHandsItsFilesToTheRunningPlayer)
{
    Engine.SetLength(60000);
    const QStringList files = {MakeFile(QStringLiteral("handed one.mp3")),
                               MakeFile(QStringLiteral("handed two.mp3"))};
    {
        // The inner block ends the service and the handle that use this connection before it is
        // closed by name. The same name can then be opened again further down.
        QDBusConnection second = Bus->Connect(QStringLiteral("second-start"));
        // The second start finds the name taken: it cannot be the player itself ...
        TDesktopService other(*Form->Controller, second);
        EXPECT_FALSE(other.Register());
        // ... and hands its files over instead.
        EXPECT_TRUE(TDesktopService::HandOver(second, files));
    }
    PrivateSessionBus::Disconnect(QStringLiteral("second-start"));
    // Answered first, opened right after.
    EXPECT_TRUE(WaitFor([&] { return Form->Queue.Files() == files; }));
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[0]);
    EXPECT_EQ(Engine.State(), PS_Playing);

    // Without files it only brings the window forward; playback goes on.
    Form->hide();
    {
        QDBusConnection second = Bus->Connect(QStringLiteral("second-start"));
        // The window was hidden just before, so its being visible again can only come from this
        // empty hand-over. The engine must still be playing, which shows that an empty list does
        // not replace the queue.
        EXPECT_TRUE(TDesktopService::HandOver(second, {}));
    }
    PrivateSessionBus::Disconnect(QStringLiteral("second-start"));
    EXPECT_TRUE(WaitFor([&] { return Form->isVisible(); }));
    EXPECT_EQ(Engine.State(), PS_Playing);

    // Once the player has gone, a start finds no one to hand over to.
    Service.reset();
    QDBusConnection third = Bus->Connect(QStringLiteral("third-start"));
    EXPECT_FALSE(TDesktopService::HandOver(third, files));
    PrivateSessionBus::Disconnect(QStringLiteral("third-start"));
}

// A file handed over that cannot be played: the other start gets its answer at once (it
// would otherwise give up and open a second player), and the problem is told afterwards.
// Here telling it takes 1.5 s, as a box waiting for the user would; the hand-over, given
// 1 s, is answered all the same.
TEST_F(DesktopServiceTest, AFailingFileHandedOverIsAnsweredFirstAndReportedAfter)
{
    struct Told {
        QString Text;
        QMessageBox::Icon Icon;
    };
    std::vector<Told> told;
    // The hook writes to the local list by reference, so the earlier hook has to be put back
    // before this function ends. That is done ahead of the ASSERT below, which could return early.
    const TMessageBoxHook previous =
        SetMessageBoxHook([&told](const QString &, const QString &text, QMessageBox::Icon icon) {
            // The message is recorded before the wait, and the 1500 ms outlast the 1000 ms given
            // to HandOver. If the player reported the problem before answering, the hand-over
            // would run out of time.
            told.push_back({text, icon});
            QTest::qWait(1500);
        });
    const QString bad = MakeFile(QStringLiteral("bad.m3u"), "#EXTM3U\n/music/a.mp3\n");
    Engine.FailNext("MPEG_Open", ERR_Stream); // as the engine refuses a text file
    bool answered = false;
    {
        QDBusConnection second = Bus->Connect(QStringLiteral("second-start"));
        answered = TDesktopService::HandOver(second, {bad}, 1000);
    }
    PrivateSessionBus::Disconnect(QStringLiteral("second-start"));
    EXPECT_TRUE(answered) << "the answer waited for the file";
    EXPECT_TRUE(WaitFor([&] { return !told.empty(); }));
    SetMessageBoxHook(previous);
    // Exactly one box may appear for the one file. This is an ASSERT because the entry is read
    // right after it.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].Icon, QMessageBox::Warning);
    // The playlist gives its entry, which is told of as the file it names.
    EXPECT_EQ(told[0].Text, QStringLiteral("a.mp3: not found."));
}

// Names from a command line or a file manager: file URLs become paths, other URLs stay
// URLs (never a path under the current folder), relative paths become absolute.
TEST(DesktopServiceNames, AbsoluteNameKeepsUrlsAndResolvesPaths)
{
    // A relative name is resolved against the folder the test runs in, so the expected value is
    // built at run time.
    const QString here = QDir::currentPath();
    const std::pair<QString, QString> table[] = {
        {QStringLiteral("http://radio.example/live.mp3"), QStringLiteral("http://radio.example/live.mp3")},
        {QStringLiteral("https://a.example/b c.mp3"), QStringLiteral("https://a.example/b c.mp3")},
        {QStringLiteral("file:///music/a%20b.mp3"), QStringLiteral("/music/a b.mp3")},
        {QStringLiteral("/music/a.mp3"), QStringLiteral("/music/a.mp3")},
        {QStringLiteral("song.mp3"), here + QStringLiteral("/song.mp3")},
        {QStringLiteral("http:song.mp3"), here + QStringLiteral("/http:song.mp3")},
    };
    for (const auto &[given, taken] : table)
        EXPECT_EQ(TDesktopService::AbsoluteName(given), taken) << given.toStdString();
}

TEST_F(DesktopServiceTest, QuitClosesTheWindow)
{
    bool closed = false;
    QObject::connect(Form.get(), &TMainForm::closed, [&closed] { closed = true; });
    Call(kRootInterface, QStringLiteral("Quit"));
    // Checked without waiting, so the window has to be closed by the time the call returns.
    EXPECT_TRUE(closed);
}

// Without a session bus the player is a player of its own: nothing registered, nothing
// handed over, and no complaint.
TEST(DesktopServiceWithoutBus, RegistersNothingAndHandsNothingOver)
{
    TestApp();
    ForgetRememberedSettings();
    // No socket exists at this path, so the result is a connection object that is not connected,
    // as the player would hold on a system without a session bus.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/orvane-no-bus"), QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    QTemporaryDir empty;
    MessageRecorder boxes;
    // The player is pointed at an empty folder and so finds no engine there. This test needs
    // neither the fake engine nor the private bus.
    TMainForm form([&empty](TMainForm &f) { f.Player->SetDLLPath(empty.path()); });
    TDesktopService service(*form.Controller, none);
    EXPECT_FALSE(service.Register());
    EXPECT_FALSE(service.Registered());
    EXPECT_FALSE(TDesktopService::HandOver(none, {QStringLiteral("/tmp/a.mp3")}));
    // Both calls have to do nothing when the service never registered, since the controller's
    // signals can still arrive then.
    service.PublishChanges();
    service.PublishSeeked(1000);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace

#include "desktop_service_test.moc"

namespace {

// OpenUri with an encoded NUL is refused with an error: the name before the NUL is
// another file, which must not open in its place.
TEST_F(DesktopServiceTest, OpenUriWithAnEncodedNulIsRefused)
{
    const QString song = MakeFile(QStringLiteral("sine.mp3"), QByteArray(512, '\0'));
    // The message is built by hand because Call records a failure for any reply that is an error,
    // and an error is what is wanted here.
    QDBusMessage call = QDBusMessage::createMethodCall(
        TDesktopService::kServiceName, TDesktopService::kObjectPath, kPlayerInterface,
        QStringLiteral("OpenUri"));
    // Decoded, the name is "sine.mp3", a NUL and ".txt". Code that takes it as a C string would
    // stop at the NUL and find the song, which really exists, so a wrongly accepted name would
    // show as playing.
    call.setArguments({QUrl::fromLocalFile(song).toString() + QStringLiteral("%00.txt")});
    const QDBusMessage reply = ClientBus->call(call, QDBus::BlockWithGui, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_NE(Engine.State(), PS_Playing);
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
}

} // namespace
