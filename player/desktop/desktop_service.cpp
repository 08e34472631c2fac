/*
 * Presents the player on the session bus and lets a second start pass its files to the first.
 * Register() exports this object with its adaptors, takes the bus name and keeps a snapshot of the
 * player properties. PublishChanges() later reads them afresh, sends the differences and makes the
 * new values the snapshot. What it reads goes from TMediaControl through the player adaptor, which
 * for status and metadata calls back into this class. Until Register() has succeeded, both
 * publishing methods do nothing.
 */
#include "desktop_service.h"

#include "instance_adaptor.h"
#include "mpris_player_adaptor.h"
#include "mpris_root_adaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

const QString TDesktopService::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.orvaneplayer");
const QString TDesktopService::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString TDesktopService::kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString TDesktopService::kInstanceInterface = QStringLiteral("org.orvane.Player");

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

TDesktopService::TDesktopService(TMediaControl &control, const QDBusConnection &bus,
                                 QObject *parent)
    : QObject(parent), FControl(control), FBus(bus)
{
    // ExportAdaptors exports the adaptors that are children of the registered object, so the
    // parent given here is what puts them on the bus. It also deletes them, which is why two of
    // the pointers need not be kept.
    new TMprisRootAdaptor(this);
    FPlayer = new TMprisPlayerAdaptor(this);
    new TInstanceAdaptor(this);
}

TDesktopService::~TDesktopService()
{
    // Undoes Register() in reverse: the name goes first, so that it never stands without an object
    // behind it.
    if (FRegistered) {
        FBus.unregisterService(kServiceName);
        FBus.unregisterObject(kObjectPath);
    }
}

bool TDesktopService::Register()
{
    if (FRegistered)
        return true;
    if (!FBus.isConnected())
        return false;
    // The object first, so that whoever sees the name appear finds it answering.
    if (!FBus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    // The object is already exported at this point and has to be withdrawn, so that a failed
    // attempt can be repeated later.
    if (!FBus.registerService(kServiceName)) {
        FBus.unregisterObject(kObjectPath);
        return false;
    }
    FRegistered = true;
    // The baseline for PublishChanges(). With an empty map its first call would announce all the
    // properties, changed or not.
    FPublished = PlayerProperties();
    return true;
}

bool TDesktopService::NameTaken(const QDBusConnection &bus)
{
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kServiceName);
    // A query that fails counts as "not taken", so HandOver() then returns false.
    return owned.isValid() && owned.value();
}

bool TDesktopService::HandOver(const QDBusConnection &bus, const QStringList &files, int timeoutMs)
{
    if (!NameTaken(bus))
        return false;
    // The receiving process may have another current folder, so relative names are resolved on
    // this side: "a.mp3" given in /music is sent as "/music/a.mp3".
    QStringList absolute;
    for (const QString &file : files)
        absolute.append(AbsoluteName(file));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInstanceInterface,
                                       QStringLiteral("Open"));
    call << absolute;
    // The running player may be this very process (in a test): let its events run
    // while the answer is awaited.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, timeoutMs);
    // An error answer, which a timeout also produces, gives false. True means that the call was
    // accepted, not that the files could be opened, since Open() answers before it opens them.
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString TDesktopService::AbsoluteName(const QString &given)
{
    // file:// URLs, as file managers pass them, are local paths; other URLs (http and
    // the like) stay as they are, for the player to refuse by name, never turned into a
    // path under the current folder.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    if (given.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QFileInfo(QUrl(given).toLocalFile()).absoluteFilePath();
    if (scheme.match(given).hasMatch())
        return given;
    return QFileInfo(given).absoluteFilePath();
}

QDBusObjectPath TDesktopService::TrackId(const TTrackInfo &track)
{
    if (track.File.isEmpty())
        return QDBusObjectPath(kNoTrack);
    // The serial number, not the file name, makes the path: an object path allows only letters,
    // digits, underscores and slashes. A file opened again gets a new path, so a SetPosition()
    // meant for its earlier opening no longer matches.
    return QDBusObjectPath(QStringLiteral("/org/orvane/Player/Track/%1").arg(track.Serial));
}

QString TDesktopService::PlaybackStatus()
{
    switch (FControl.Playback()) {
    case TMediaControl::TPlayback::Playing:
        return QStringLiteral("Playing");
    case TMediaControl::TPlayback::Paused:
        return QStringLiteral("Paused");
    case TMediaControl::TPlayback::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap TDesktopService::Metadata()
{
    const TTrackInfo track = FControl.CurrentTrack();
    QVariantMap metadata;
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId(track)));
    if (track.File.isEmpty())
        return metadata;
    // MPRIS counts in microseconds: 215000 ms becomes 215000000.
    metadata.insert(QStringLiteral("mpris:length"), qlonglong(track.LengthMs) * 1000);
    // A file without tags is known by its name, as the window's display shows it.
    metadata.insert(QStringLiteral("xesam:title"),
                    track.Title.isEmpty() ? QFileInfo(track.File).fileName() : track.Title);
    // MPRIS defines the artist as a list, even for one name. Empty tags are left out instead of
    // being sent as empty text.
    if (!track.Artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{track.Artist});
    if (!track.Album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), track.Album);
    metadata.insert(QStringLiteral("xesam:url"),
                    QUrl::fromLocalFile(track.File).toString(QUrl::FullyEncoded));
    return metadata;
}

QVariantMap TDesktopService::PlayerProperties()
{
    // Read through the adaptor, so that an announced value equals what a client gets by reading
    // the property. The keys must match the adaptor's property names, and a property missing here
    // is not announced by PublishChanges().
    return {
        {QStringLiteral("PlaybackStatus"), FPlayer->PlaybackStatus()},
        {QStringLiteral("Metadata"), FPlayer->Metadata()},
        {QStringLiteral("Volume"), FPlayer->Volume()},
        {QStringLiteral("CanGoNext"), FPlayer->CanGoNext()},
        {QStringLiteral("CanGoPrevious"), FPlayer->CanGoPrevious()},
        {QStringLiteral("CanPlay"), FPlayer->CanPlay()},
        {QStringLiteral("CanPause"), FPlayer->CanPause()},
        {QStringLiteral("CanSeek"), FPlayer->CanSeek()},
        {QStringLiteral("LoopStatus"), FPlayer->LoopStatus()},
        {QStringLiteral("Shuffle"), FPlayer->Shuffle()},
    };
}

void TDesktopService::PublishChanges()
{
    if (!FRegistered)
        return;
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // Metadata is a single entry, so one changed tag sends the whole map again.
        if (FPublished.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    FPublished = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties announced without a value; it is empty because each
    // change carries its own.
    signal << kPlayerInterface << changed << QStringList();
    FBus.send(signal);
}

void TDesktopService::PublishSeeked(qint64 positionMs)
{
    // QtDBus relays the signals of exported adaptors, so emitting is enough to send it: 1500 ms
    // goes out as 1500000.
    if (FRegistered)
        emit FPlayer->Seeked(positionMs * 1000);
}
