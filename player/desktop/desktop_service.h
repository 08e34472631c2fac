// TDesktopService: the player on the session bus.
//
// One object at /org/mpris/MediaPlayer2 carries the two MPRIS interfaces (the desktop's
// media keys and media controls reach the player through them) and the player's own
// interface for handing over files. Owning the bus name org.mpris.MediaPlayer2.orvaneplayer
// also makes the player the one instance: a second start of the program finds the name
// taken, hands its files over with HandOver() and ends.
//
// The player runs as well without a session bus: Register() then says no, and nothing
// else changes. Changed MPRIS properties are announced with the standard
// org.freedesktop.DBus.Properties.PropertiesChanged signal when PublishChanges() finds
// them different from what was last announced; the window calls it after each of its
// actions.
#ifndef ORVANE_DESKTOP_SERVICE_H
#define ORVANE_DESKTOP_SERVICE_H

#include "media_control.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class TMprisPlayerAdaptor;

// A QDBusContext for its adaptors: a call they refuse is answered with an error.
class TDesktopService : public QObject, public QDBusContext {
    Q_OBJECT

public:
    static const QString kServiceName;      // org.mpris.MediaPlayer2.orvaneplayer
    static const QString kObjectPath;       // /org/mpris/MediaPlayer2
    static const QString kPlayerInterface;  // org.mpris.MediaPlayer2.Player
    static const QString kInstanceInterface; // org.orvane.Player

    TDesktopService(TMediaControl &control, const QDBusConnection &bus, QObject *parent = nullptr);
    ~TDesktopService() override;

    // Puts the object on the bus and takes the bus name, in one step on the bus's side:
    // of several callers at the same moment exactly one gets it. False, with nothing
    // left on the bus, when there is no bus or the name belongs to someone else.
    bool Register();
    bool Registered() const { return FRegistered; }

    // Hands Files to the player that owns the name on Bus. True when one was there and
    // took them; false (so that this program runs as a player of its own) when there is
    // no bus, no such player, or it did not answer within TimeoutMs.
    static bool HandOver(const QDBusConnection &bus, const QStringList &files,
                         int timeoutMs = 5000);
    // Whether some connection on Bus holds the player's name.
    static bool NameTaken(const QDBusConnection &bus);

    // A file named by a user or a file manager as the player takes it: an absolute path;
    // a file:// URL becomes its local path, any other URL stays as it is.
    static QString AbsoluteName(const QString &given);

    TMediaControl &Control() { return FControl; }

    // The MPRIS texts of what the player does and what it plays.
    QString PlaybackStatus();
    QVariantMap Metadata();
    // The object path naming a track; NoTrack for an empty one.
    static QDBusObjectPath TrackId(const TTrackInfo &track);

public slots:
    // Announces every MPRIS property of the player interface whose value changed.
    void PublishChanges();
    // Announces a jump of the position (Seeked), in milliseconds.
    void PublishSeeked(qint64 positionMs);

private:
    QVariantMap PlayerProperties();

    TMediaControl &FControl;
    QDBusConnection FBus;
    TMprisPlayerAdaptor *FPlayer = nullptr;
    bool FRegistered = false;
    QVariantMap FPublished; // the values last announced (or read at registration)
};

#endif
