// TMprisPlayerAdaptor: the MPRIS interface org.mpris.MediaPlayer2.Player of the desktop
// service: transport, seeking, volume and what is playing, so that media keys and the
// desktop's media controls work.
//
// MPRIS counts time in microseconds and the volume from 0.0 to 1.0; the player counts
// milliseconds and percent. Changed properties are announced by the service
// (TDesktopService::PublishChanges); Position never is, as MPRIS asks: a jump is
// announced with Seeked instead.
#ifndef ORVANE_MPRIS_PLAYER_ADAPTOR_H
#define ORVANE_MPRIS_PLAYER_ADAPTOR_H

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class TDesktopService;

class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)

public:
    explicit TMprisPlayerAdaptor(TDesktopService *service);

    QString PlaybackStatus() const;
    // The player plays at the file's own speed only.
    double Rate() const { return 1.0; }
    void SetRate(double) {}
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double volume);
    qlonglong Position() const; // microseconds
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }
    // "None", "Track" or "Playlist"; another text is ignored.
    QString LoopStatus() const;
    void SetLoopStatus(const QString &status);
    bool Shuffle() const;
    void SetShuffle(bool on);

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);                                     // microseconds
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position); // microseconds
    void OpenUri(const QString &uri);

signals:
    void Seeked(qlonglong position); // microseconds

private:
    TDesktopService *FService;
};

#endif
