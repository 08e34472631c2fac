// The real program, started as a desktop starts it, on a private session bus: ten starts
// at the same moment leave one player, and a start with a file that cannot be played
// hands it to the running player and ends at once, however that file fares there.
#include "desktop_service.h"
#include "private_session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "single-instance-test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (!Bus.Running())
            GTEST_SKIP() << "dbus-daemon is not installed: no private session bus";
        ASSERT_TRUE(Home.isValid());
        Client = std::make_unique<QDBusConnection>(Bus.Connect(QStringLiteral("test-client")));
        ASSERT_TRUE(Client->isConnected());
    }

    void TearDown() override
    {
        if (Client && Client->isConnected() && NameTaken())
            Quit();
        for (auto &player : Players) {
            if (player->state() != QProcess::NotRunning && !player->waitForFinished(5000)) {
                player->kill();
                player->waitForFinished(2000);
            }
        }
        Client.reset();
        PrivateSessionBus::Disconnect(QStringLiteral("test-client"));
    }

    QProcess &Start(const QStringList &arguments = {})
    {
        auto player = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Bus.Address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), Home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("HOME"), Home.path());
        player->setProcessEnvironment(env);
        player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player->setStandardOutputFile(QProcess::nullDevice());
        player->start(QStringLiteral(ORVANE_PLAYER_EXE), arguments);
        Players.push_back(std::move(player));
        return *Players.back();
    }

    int Running() const
    {
        int running = 0;
        for (const auto &player : Players)
            running += player->state() != QProcess::NotRunning;
        return running;
    }

    // Lets the processes come and go until Done or the bound (a hang, not a speed).
    bool WaitFor(const std::function<bool()> &done, int boundMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > boundMs)
                return false;
            for (auto &player : Players)
                player->waitForFinished(20);
            QCoreApplication::processEvents();
        }
        return true;
    }

    bool NameTaken() { return TDesktopService::NameTaken(*Client); }

    void Quit()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            TDesktopService::kServiceName, TDesktopService::kObjectPath,
            QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
        Client->call(call, QDBus::Block, 5000);
    }

    PrivateSessionBus Bus;
    QTemporaryDir Home;
    std::unique_ptr<QDBusConnection> Client;
    std::vector<std::unique_ptr<QProcess>> Players;
};

TEST_F(SingleInstanceTest, TenStartsAtTheSameMomentLeaveOnePlayer)
{
    for (int i = 0; i < 10; ++i)
        Start();
    for (auto &player : Players)
        ASSERT_TRUE(player->waitForStarted(10000));
    // Nine hand over and end; the one that took the name plays on.
    EXPECT_TRUE(WaitFor([this] { return Running() <= 1; }));
    QThread::msleep(500);
    EXPECT_TRUE(WaitFor([this] { return Running() <= 1; }, 100));
    EXPECT_EQ(Running(), 1);
    for (const auto &player : Players) {
        if (player->state() == QProcess::NotRunning) {
            EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(player->exitCode(), 0);
        }
    }
    EXPECT_TRUE(NameTaken());
    Quit();
    EXPECT_TRUE(WaitFor([this] { return Running() == 0; }));
}

// The file is handed over; the running player answers before it opens it, so the new
// start ends at once instead of waiting out its time limit and opening a second window.
TEST_F(SingleInstanceTest, AFailingFileHandedOverLeavesOnePlayer)
{
    QProcess &first = Start();
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([this] { return NameTaken(); }));
    const QString bad = Home.filePath(QStringLiteral("bad.mp3"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    for (const QString &given : {bad, Home.filePath(QStringLiteral("gone.mp3")),
                                 QStringLiteral("http://radio.example/live.mp3")}) {
        QElapsedTimer clock;
        clock.start();
        QProcess &second = Start({given});
        ASSERT_TRUE(second.waitForStarted(10000));
        EXPECT_TRUE(WaitFor([&second] { return second.state() == QProcess::NotRunning; }));
        // Measured, not judged by speed: the bound that counts is the 5 s a start
        // waits for an answer before playing on its own.
        std::printf("hand-over of %s: the second start ended after %lld ms\n",
                    qPrintable(given), static_cast<long long>(clock.elapsed()));
        EXPECT_LT(clock.elapsed(), 4500) << "the hand-over was not answered at once";
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_EQ(Running(), 1);
    }
}

} // namespace
