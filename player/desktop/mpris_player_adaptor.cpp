#include "mpris_player_adaptor.h"

#include "desktop_service.h"

#include <QDBusError>
#include <QUrl>

#include <cmath>

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TDesktopService *service)
    : QDBusAbstractAdaptor(service), FService(service)
{
}

QString TMprisPlayerAdaptor::PlaybackStatus() const
{
    return FService->PlaybackStatus();
}

QVariantMap TMprisPlayerAdaptor::Metadata() const
{
    return FService->Metadata();
}

double TMprisPlayerAdaptor::Volume() const
{
    return FService->Control().Volume() / 100.0;
}

void TMprisPlayerAdaptor::SetVolume(double volume)
{
    // Above 1.0 would only clip: the engine's unity gain is the loudest it plays cleanly.
    if (std::isnan(volume))
        return;
    const double clamped = volume < 0.0 ? 0.0 : volume > 1.0 ? 1.0 : volume;
    FService->Control().SetVolume(static_cast<int>(std::lround(clamped * 100.0)));
}

QString TMprisPlayerAdaptor::LoopStatus() const
{
    switch (FService->Control().Loop()) {
    case TMediaControl::TLoop::Track:
        return QStringLiteral("Track");
    case TMediaControl::TLoop::Playlist:
        return QStringLiteral("Playlist");
    default:
        return QStringLiteral("None");
    }
}

void TMprisPlayerAdaptor::SetLoopStatus(const QString &status)
{
    if (status == QLatin1String("None"))
        FService->Control().SetLoop(TMediaControl::TLoop::None);
    else if (status == QLatin1String("Track"))
        FService->Control().SetLoop(TMediaControl::TLoop::Track);
    else if (status == QLatin1String("Playlist"))
        FService->Control().SetLoop(TMediaControl::TLoop::Playlist);
}

bool TMprisPlayerAdaptor::Shuffle() const
{
    return FService->Control().Shuffle();
}

void TMprisPlayerAdaptor::SetShuffle(bool on)
{
    FService->Control().SetShuffle(on);
}

qlonglong TMprisPlayerAdaptor::Position() const
{
    return FService->Control().PositionMs() * 1000;
}

bool TMprisPlayerAdaptor::CanGoNext() const
{
    return FService->Control().CanGoNext();
}

bool TMprisPlayerAdaptor::CanGoPrevious() const
{
    return FService->Control().CanGoPrevious();
}

bool TMprisPlayerAdaptor::CanPlay() const
{
    return FService->Control().CanPlay();
}

bool TMprisPlayerAdaptor::CanPause() const
{
    return FService->Control().CanPlay();
}

bool TMprisPlayerAdaptor::CanSeek() const
{
    // A playing or a paused file seeks; a stopped one starts from its beginning.
    return FService->Control().CanSeek();
}

void TMprisPlayerAdaptor::Next()
{
    FService->Control().Next();
}

void TMprisPlayerAdaptor::Previous()
{
    FService->Control().Previous();
}

void TMprisPlayerAdaptor::Pause()
{
    FService->Control().Pause();
}

void TMprisPlayerAdaptor::PlayPause()
{
    FService->Control().PlayPause();
}

void TMprisPlayerAdaptor::Stop()
{
    FService->Control().Stop();
}

void TMprisPlayerAdaptor::Play()
{
    FService->Control().Play();
}

void TMprisPlayerAdaptor::Seek(qlonglong offset)
{
    TMediaControl &control = FService->Control();
    if (control.Playback() == TMediaControl::TPlayback::Stopped)
        return;
    // Before the start means the start; past the end plays out the end at once.
    const qint64 length = control.CurrentTrack().LengthMs;
    qint64 target = control.PositionMs() + offset / 1000;
    if (target < 0)
        target = 0;
    if (length > 0 && target > length)
        target = length;
    control.SeekTo(target);
}

void TMprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    TMediaControl &control = FService->Control();
    // A request for another track than the one playing (a stale one) is ignored, and so
    // is a position outside the track.
    const TTrackInfo track = control.CurrentTrack();
    if (track.File.isEmpty() || trackId.path() != TDesktopService::TrackId(track).path())
        return;
    if (position < 0 || position / 1000 > track.LengthMs)
        return;
    control.SeekTo(position / 1000);
}

void TMprisPlayerAdaptor::OpenUri(const QString &uri)
{
    const QUrl url(uri);
    if (!url.isLocalFile())
        return;
    const QString file = url.toLocalFile();
    // An encoded NUL ("%00") would cut the name short where the system is given it:
    // "song.mp3%00.txt" would open song.mp3.
    if (file.isEmpty() || file.contains(QChar(0))) {
        if (FService->calledFromDBus())
            FService->sendErrorReply(QDBusError::InvalidArgs,
                                     QStringLiteral("Not a file name: %1").arg(uri));
        return;
    }
    FService->Control().OpenFiles({file});
}
