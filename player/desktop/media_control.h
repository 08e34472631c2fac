// TMediaControl: what the desktop's media controls (MPRIS) and a second start of the
// program may ask of the player, and what they may read from it.
//
// The player's controller implements it; the desktop service (desktop_service.h) talks to the
// player only through it, so that it does not depend on the window classes. Positions
// and lengths are in milliseconds; the volume is in percent (0 to 100).
#ifndef ORVANE_MEDIA_CONTROL_H
#define ORVANE_MEDIA_CONTROL_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The file that is open, as the player knows it. File is empty while none is open.
struct TTrackInfo {
    QString File;     // absolute path
    QString Title;    // from the tags; empty when the file has none
    QString Artist;
    QString Album;
    qint64 LengthMs = 0;
    // Counts the files opened since the program started: a new number for each one,
    // also when the same file is opened again.
    int Serial = 0;
};

class TMediaControl {
public:
    enum class TPlayback { Stopped, Playing, Paused };
    // What follows the end of a file: nothing (the queue's end stops), the same file
    // again, or the queue from its start.
    enum class TLoop { None, Track, Playlist };

    virtual ~TMediaControl() = default;

    // --- Reading (never shows an error; a failure reads as stopped, 0, and so on) ------
    virtual TPlayback Playback() = 0;
    virtual TTrackInfo CurrentTrack() const = 0;
    virtual qint64 PositionMs() = 0;
    virtual int Volume() const = 0;
    virtual bool CanGoNext() const = 0;
    virtual bool CanGoPrevious() const = 0;
    // Whether Play (and PlayPause) has something to play: a file open by default.
    virtual bool CanPlay() const { return !CurrentTrack().File.isEmpty(); }
    // Whether SeekTo moves the place: a playing or paused file by default.
    virtual bool CanSeek() const { return const_cast<TMediaControl *>(this)->Playback() != TPlayback::Stopped; }
    virtual TLoop Loop() const = 0;
    virtual bool Shuffle() const = 0;

    // --- Acting (an engine failure is shown to the user as any other) -----------------
    virtual void PlayPause() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    // Jumps to PositionMs of the open file (while it plays or is paused).
    virtual void SeekTo(qint64 positionMs) = 0;
    virtual void SetVolume(int percent) = 0;
    virtual void SetLoop(TLoop loop) = 0;
    virtual void SetShuffle(bool on) = 0;
    // Makes these files the play queue and plays the first one.
    virtual void OpenFiles(const QStringList &files) = 0;
    virtual void Raise() = 0;
    virtual void Quit() = 0;
};

#endif
