// A D-Bus session bus of the test's own: a dbus-daemon started for the test program and
// ended with it, so that no test reaches the user's session bus or a player running on
// it. Running() is false when dbus-daemon is not installed; the tests then skip.
#ifndef ORVANE_PRIVATE_SESSION_BUS_H
#define ORVANE_PRIVATE_SESSION_BUS_H

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        Daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address")});
        if (!Daemon.waitForStarted(5000))
            return;
        // The daemon prints the address it listens on as its first line.
        while (!Daemon.canReadLine() && Daemon.waitForReadyRead(5000)) {
        }
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.terminate();
            if (!Daemon.waitForFinished(3000))
                Daemon.kill();
            Daemon.waitForFinished(1000);
        }
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool Running() const { return !Address.isEmpty(); }

    // A connection of its own to this bus, under Name (disconnect it with Disconnect).
    QDBusConnection Connect(const QString &name) const
    {
        return QDBusConnection::connectToBus(Address, name);
    }
    static void Disconnect(const QString &name) { QDBusConnection::disconnectFromBus(name); }

    QString Address;

private:
    QProcess Daemon;
};

#endif
