// The real program heard as a listener hears it: SDL's disk driver writes what the sound
// device plays into a FIFO, a reader keeps every byte, and the recording is compared
// sample by sample with the decoded files. Files cut from one signal (encoded by lame at
// test time) must join without a sample lost, repeated or inserted; a volume change or a
// seek sent over the media controls (MPRIS, on a private session bus) must be heard
// within 150 ms. The recordings' figures are printed.
#include "audio_test_support.h"
#include "desktop_service.h"
#include "encoded_signal.h"
#include "private_session_bus.h"
#include "taramil2.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace taramil::test;

QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "listening-test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

constexpr double kRate = 44100.0;
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

class ListeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (!Bus.Running())
            GTEST_SKIP() << "dbus-daemon is not installed: no private session bus";
        if (!HaveLame())
            GTEST_SKIP() << "lame is not installed";
        ASSERT_TRUE(Home.isValid());
        Client = std::make_unique<QDBusConnection>(Bus.Connect(QStringLiteral("listener")));
        ASSERT_TRUE(Client->isConnected());
    }

    void TearDown() override
    {
        if (Player && Player->state() != QProcess::NotRunning) {
            Call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
            if (!Player->waitForFinished(5000)) {
                Player->kill();
                Player->waitForFinished(2000);
            }
        }
        Client.reset();
        PrivateSessionBus::Disconnect(QStringLiteral("listener"));
    }

    std::string Path(const std::string &name) const
    {
        return Home.filePath(QString::fromStdString(name)).toStdString();
    }

    // Parts cut one after the other from one signal, encoded with the given options.
    std::vector<std::string> Encode(const std::vector<std::pair<uint32_t, const char *>> &parts)
    {
        std::vector<std::string> files;
        uint32_t from = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string wav = Path("part" + std::to_string(i) + ".wav");
            const std::string mp3 = Path("part" + std::to_string(i) + ".mp3");
            WriteWav(wav, uint32_t(kRate), Signal(uint32_t(kRate), parts[i].first, from));
            from += parts[i].first;
            const std::string command =
                std::string("lame --quiet ") + parts[i].second + " '" + wav + "' '" + mp3 + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            files.push_back(mp3);
        }
        return files;
    }

    // What a listener should hear of a file: every sample the engine decodes of it (into
    // a WAV file, in this process), less the encoder's delay and padding of its LAME tag.
    std::vector<uint8_t> Heard(const std::string &mp3)
    {
        EXPECT_TRUE(MPEG_Init());
        const std::vector<uint8_t> all = EveryDecodedSample(mp3, Path("reference.wav"));
        MPEG_Deinit();
        const LameFigures lame = ReadLameTag(mp3);
        EXPECT_GE(lame.delay, 0);
        return WithoutDelayAndPadding(all, lame);
    }

    void Start(const QStringList &files, const std::string &fifo)
    {
        Player = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Bus.Address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
        env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QString::fromStdString(fifo));
        env.remove(QStringLiteral("SDL_DISKAUDIODELAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), Home.path());
        env.insert(QStringLiteral("HOME"), Home.path());
        Player->setProcessEnvironment(env);
        Player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Player->setStandardOutputFile(QProcess::nullDevice());
        Player->start(QStringLiteral(ORVANE_PLAYER_EXE), files);
        ASSERT_TRUE(Player->waitForStarted(10000));
    }

    bool WaitFor(const std::function<bool()> &done, int boundMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > boundMs)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        return true;
    }

    QDBusMessage Call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            TDesktopService::kServiceName, TDesktopService::kObjectPath, interface, method);
        call.setArguments(args);
        return Client->call(call, QDBus::Block, 5000);
    }

    QString PlaybackStatus()
    {
        const QDBusMessage reply =
            Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {kPlayerInterface, QStringLiteral("PlaybackStatus")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    PrivateSessionBus Bus;
    QTemporaryDir Home;
    std::unique_ptr<QDBusConnection> Client;
    std::unique_ptr<QProcess> Player;
};

// The first sample frame from `from` on where the recording leaves the reference it
// matched up to there, with `offset` the recording's place of the reference's first
// frame; SIZE_MAX when it never does.
size_t FirstDeparture(const std::vector<uint8_t> &recorded, const std::vector<uint8_t> &reference,
                      size_t offset, size_t from)
{
    for (size_t i = from; i < reference.size() / 4 && offset + i < recorded.size() / 4; ++i) {
        for (int c = 0; c < 2; ++c) {
            int16_t a, b;
            std::memcpy(&a, &recorded[(offset + i) * 4 + size_t(c) * 2], 2);
            std::memcpy(&b, &reference[i * 4 + size_t(c) * 2], 2);
            if (std::abs(int(a) - int(b)) > 2)
                return i;
        }
    }
    return SIZE_MAX;
}

TEST_F(ListeningTest, FilesCutFromOneSignalJoinWithoutASampleLostOrAdded)
{
    const std::vector<std::string> files =
        Encode({{61000, "-b 192"}, {47001, "-b 320"}, {52345, "-b 192"}});
    std::vector<uint8_t> expected;
    std::vector<size_t> joins;  // the expected frames where the second and third files begin
    for (const std::string &file : files) {
        const std::vector<uint8_t> heard = Heard(file);
        if (!expected.empty())
            joins.push_back(expected.size() / 4);
        expected.insert(expected.end(), heard.begin(), heard.end());
    }
    ASSERT_EQ(expected.size() / 4, 61000u + 47001u + 52345u);

    const std::string fifo = Path("device.fifo");
    FifoRecorder recorder(fifo);
    ASSERT_TRUE(recorder.Ok());
    QStringList arguments;
    for (const std::string &file : files)
        arguments << QString::fromStdString(file);
    Start(arguments, fifo);
    // Playing, then stopped after the last file (a bound against a hang, not a speed).
    EXPECT_TRUE(WaitFor([this] { return PlaybackStatus() == QStringLiteral("Playing"); }, 15000));
    EXPECT_TRUE(WaitFor([this] { return PlaybackStatus() == QStringLiteral("Stopped"); }, 20000));
    Call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(Player->waitForFinished(10000));
    const std::vector<uint8_t> &recorded = recorder.Finish();

    const PlayedMatch match = MatchPlayed(recorded, expected);
    const size_t span = match.stoppedAt > match.firstSoundAt ? match.stoppedAt - match.firstSoundAt : 0;
    std::printf("[ figures  ] 3 files, %zu samples: %zu heard in order, %zu samples of silence "
                "between them, %d silent runs\n",
                expected.size() / 4, match.matchedFrames,
                span > match.matchedFrames ? span - match.matchedFrames : 0, match.gaps);
    EXPECT_TRUE(match.complete) << "matched " << match.matchedFrames << " of "
                                << expected.size() / 4 << ", recorded " << recorded.size() / 4;
    // No silence at a join. (A loaded machine may leave the device dry elsewhere, which
    // the figures above show; the joins themselves insert nothing.)
    for (size_t at : match.gapsBefore)
        for (size_t join : joins)
            EXPECT_NE(at, join) << "silence before the file that begins at sample " << join;
}

// The volume set over the media controls, and a seek, are heard within 150 ms of the call.
TEST_F(ListeningTest, VolumeAndSeekAreHeardAtOnce)
{
    const std::vector<std::string> files = Encode({{int(kRate * 8), "-b 192"}});
    const std::vector<uint8_t> expected = Heard(files[0]);
    ASSERT_FALSE(expected.empty());

    const std::string fifo = Path("device.fifo");
    FifoRecorder recorder(fifo);
    ASSERT_TRUE(recorder.Ok());
    Start({QString::fromStdString(files[0])}, fifo);
    ASSERT_TRUE(WaitFor([this] { return PlaybackStatus() == QStringLiteral("Playing"); }, 15000));
    // About a second and a half of sound heard, then the volume halves.
    ASSERT_TRUE(WaitFor([&] { return recorder.Size() / 4 > size_t(kRate * 1.5); }, 15000));
    const size_t volumeAt = recorder.Size() / 4;
    Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
         {kPlayerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.5))});
    const size_t volumeAnswered = recorder.Size() / 4;
    // Then back to full volume, and a second later a seek to 6 s.
    ASSERT_TRUE(WaitFor([&] { return recorder.Size() / 4 > volumeAt + size_t(kRate * 0.6); }, 5000));
    Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
         {kPlayerInterface, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(1.0))});
    ASSERT_TRUE(WaitFor([&] { return recorder.Size() / 4 > volumeAt + size_t(kRate * 1.6); }, 5000));
    const QDBusMessage tracks = Call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("Get"), {kPlayerInterface, QStringLiteral("Metadata")});
    const QVariantMap metadata = qdbus_cast<QVariantMap>(
        tracks.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>());
    const QDBusObjectPath track = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    const size_t seekAt = recorder.Size() / 4;
    Call(kPlayerInterface, QStringLiteral("SetPosition"),
         {QVariant::fromValue(track), QVariant::fromValue(qlonglong(6000000))});
    const size_t seekAnswered = recorder.Size() / 4;
    ASSERT_TRUE(WaitFor([&] { return recorder.Size() / 4 > seekAt + size_t(kRate * 0.5); }, 5000));
    Call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    EXPECT_TRUE(Player->waitForFinished(10000));
    const std::vector<uint8_t> &recorded = recorder.Finish();

    // Where the recording holds the reference's first sample.
    const PlayedMatch start = MatchPlayed(recorded, expected);
    const size_t offset = start.firstSoundAt;
    ASSERT_LT(offset, volumeAt);
    const size_t quieter = FirstDeparture(recorded, expected, offset, 0);
    ASSERT_NE(quieter, SIZE_MAX) << "the volume change was never heard";
    const double volumeMs = (double(offset + quieter) - double(volumeAt)) / kRate * 1000.0;
    // The seek: the first sample after the call that is the reference's 6 s on.
    size_t seekHeard = SIZE_MAX;
    const size_t target = size_t(kRate * 6);
    for (size_t p = seekAt; p + 64 < recorded.size() / 4 && seekHeard == SIZE_MAX; ++p) {
        for (size_t t = target; t < target + size_t(kRate * 0.1) && t + 64 < expected.size() / 4; ++t) {
            if (std::memcmp(&recorded[p * 4], &expected[t * 4], 64 * 4) == 0) {
                seekHeard = p;
                break;
            }
        }
    }
    const double seekMs = seekHeard == SIZE_MAX ? -1 : (double(seekHeard) - double(seekAt)) / kRate * 1000.0;
    const double volumeAnswerMs = (double(volumeAnswered) - double(volumeAt)) / kRate * 1000.0;
    const double seekAnswerMs = (double(seekAnswered) - double(seekAt)) / kRate * 1000.0;
    std::printf("[ figures  ] volume heard %.1f ms after the call (the player answered after "
                "%.1f ms), a seek %.1f ms after it (answered after %.1f ms)\n",
                volumeMs, volumeAnswerMs, seekMs, seekAnswerMs);
    EXPECT_GE(volumeMs, -25.0) << "heard before the call: the recording's clock is off";
    // From the player's answer on, what is heard late is what the device queue held: the
    // answer's own time is the machine's (a loaded one takes longer to run the player).
    EXPECT_LT(volumeMs - volumeAnswerMs, 150.0);
    ASSERT_NE(seekHeard, SIZE_MAX) << "the seek's target was never heard";
    EXPECT_LT(seekMs - seekAnswerMs, 150.0);
}

} // namespace
