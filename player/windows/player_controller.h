// PlayerController: the player without its windows.
//
// It owns the engine component Player (TTaramil), the queue (TPlaylistModel, walked
// through TPlayQueue), the settings kept between runs, the volume and mute, ReplayGain,
// the equaliser and the spectrum, and the actions (TPlayerActions) that the main window's
// buttons, keys and menu and the other windows share. The windows are views: they show
// what its signals tell and call its methods; the desktop's media controls reach it
// through TMediaControl.
//
// Every action the user (or the desktop) asks for runs through Act(): guarded (an engine
// failure is shown in a message box and ends only that action), and afterwards the play
// state is read again and mediaChanged raised. A file of the queue that cannot be played
// is not such a failure: it is named with its reason (TFileProblem) in a notice (the
// display's line for a few seconds, and a box that does not wait), and the queue goes on
// with the next file. An error met by the poll timer is shown once: the same one again
// stays quiet until the user does something.
//
// The engine's gain has one source, EngineGain(): the scale factor is the volume (its
// cube, as desktop volume controls go) times the file's ReplayGain, and with the
// equaliser on, the equaliser's preamp and divisor too (see equalizer.h); muted, it is
// the engine's smallest factor. Every change of one of them is sent at once, so that it
// is heard from the next frame.
#ifndef ORVANE_PLAYER_CONTROLLER_H
#define ORVANE_PLAYER_CONTROLLER_H

#include "equalizer.h"
#include "frequency_analyser.h"
#include "media_control.h"
#include "play_queue.h"
#include "playlist_model.h"
#include "replay_gain.h"
#include "taramil_component.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QTimer;
class TMPEGError;
class TPlayerSettings;
class TTrackFactsReader;
struct TTrackFacts;

// The player's actions, owned by the controller. Texts carry the key after a tab, as a
// menu shows it; the keys themselves are the main window's (they work wherever its
// focus is). Open, Add, ShowPlaylist, ShowEqualizer and Quit are carried out by the
// windows (they need a dialog or a window); the rest by the controller.
struct TPlayerActions {
    QAction *Play = nullptr;
    QAction *Pause = nullptr;      // the pause button: pauses, or resumes a paused file
    QAction *PlayPause = nullptr;
    QAction *Stop = nullptr;
    QAction *Next = nullptr;
    QAction *Previous = nullptr;
    QAction *Open = nullptr;
    QAction *Add = nullptr;
    QAction *VolumeUp = nullptr;
    QAction *VolumeDown = nullptr;
    QAction *Mute = nullptr;
    QAction *RepeatOff = nullptr;  // the three repeat modes, one of them checked
    QAction *RepeatOne = nullptr;
    QAction *RepeatAll = nullptr;
    QAction *Shuffle = nullptr;
    QAction *ShowPlaylist = nullptr;
    QAction *ShowEqualizer = nullptr;
    QAction *Quit = nullptr;
    // ReplayGain's four modes, one of them checked.
    QAction *ReplayGainOff = nullptr;
    QAction *ReplayGainTrack = nullptr;
    QAction *ReplayGainAlbum = nullptr;
    QAction *ReplayGainAuto = nullptr;
    // The preamp for files with a gain and the gain of files without one, a few steps of
    // each (one checked), and the peak guard.
    QList<QAction *> ReplayGainPreamp;
    QList<QAction *> ReplayGainDefault;
    QAction *ReplayGainPreventClipping = nullptr;
};

class PlayerController : public QObject, public TMediaControl {
    Q_OBJECT

public:
    explicit PlayerController(QObject *parent = nullptr);
    ~PlayerController() override;

    TTaramil *Player = nullptr;
    TPlaylistModel *Model = nullptr;
    TPlayQueue Queue;
    const TPlayerActions &Actions() const { return FActions; }
    TPlayerSettings &Settings() const { return *FSettings; }
    // Reads the tags and ReplayGain of each file opened, off the GUI thread.
    TTrackFactsReader &FactsReader() const { return *FFactsReader; }

    // Loads the engine (the main window's creation handler) and sends it the gain and
    // the block-played hook. Throws TMPEGError when the engine cannot be loaded.
    void LoadEngine();
    // Winds the engine down and keeps the queue with the place in the current file.
    void UnloadEngine();
    // The queue of the last run, its current file opened (not played) when it can be.
    // Call once the engine is loaded; does nothing when the queue is not empty.
    void RestoreQueue();
    // Keeps the queue and the place in the current file in the queue file (see
    // queue_file.h); changes are kept so once they have settled for kSaveSettleMs.
    void SaveQueue();
    // Keeps the volume and mute in the settings (once they have settled).
    void SaveVolume();
    // How long a change rests before it is written, ms.
    static constexpr int kSaveSettleMs = 1000;
    // The queue file, DefaultQueueFileName() unless a test names another.
    QString QueueFileName() const { return FQueueFileName; }

    // --- The windows' steps (they throw TMPEGError; run them inside Act) -----------------
    // The queue becomes this one file, which opens (and plays with AutoPlay).
    void OpenFile(const QString &fileName);
    // The files join the queue; when nothing was playing, the first of them opens and
    // plays. Playlist files among them give their entries (see OpenFiles).
    void AddFiles(const QStringList &files);
    // Opens and plays the queue's Row.
    void PlayRow(int row);
    // PlayRow when nothing plays or is paused (files dropped on the main window).
    void PlayRowIfStopped(int row);
    // Starts an open file, or goes on with a paused one.
    void PlayButton();
    // Pauses a playing file, or goes on with a paused one.
    void PauseButton();
    void StopButton();
    void SeekToMs(qint64 positionMs);
    void SeekBy(qint64 deltaMs);
    // Shows the position again (after a poll tick).
    void ShowPosition();
    // Runs Action guarded, then reads the play state again and raises mediaChanged.
    void Act(const std::function<void()> &action);
    // The pause button was last used to pause: set while paused, cleared by stop, end,
    // play and open.
    bool PausedFlag() const { return FPausedFlag; }
    // Closing: the end of a file no longer starts the next.
    void SetClosing() { FClosing = true; }

    // --- Volume, ReplayGain, equaliser -------------------------------------------------------
    bool Muted() const { return FMuted; }
    void SetMuted(bool muted);
    TReplayGainSettings ReplayGain() const { return FReplayGain; }
    void SetReplayGain(const TReplayGainSettings &settings);
    // The open file's ReplayGain as read from its tags.
    TReplayGainInfo TrackReplayGain() const { return FTrackGain; }
    TEqualizerSettings Equalizer() const { return FEqualizer; }
    void SetEqualizer(const TEqualizerSettings &settings);
    QList<TEqualizerPreset> UserEqualizerPresets() const { return FUserPresets; }
    void SetUserEqualizerPresets(const QList<TEqualizerPreset> &presets);
    // The open file's sampling rate (Hz), 44100 when none is open.
    int SampleRate() const { return FSampleRate; }

    struct TEngineGain {
        int ScaleFactor = TTaramil::kUnityScaleFactor;
        bool EqualizerOn = false;
        std::array<int, kEngineSubbandCount> EqualizerValues{};
    };
    // What the engine is given for the present volume, mute, ReplayGain and equaliser.
    TEngineGain EngineGain() const;
    // The engine's scale factor for a volume in percent alone. Loudness follows the cube
    // of the percentage, as desktop volume controls do, so that equal steps sound alike:
    // 100 % is unity gain (32768), 50 % a little under -18 dB; 0 % gives the smallest
    // factor the engine takes (1), which is below the 16-bit output's last bit.
    static int ScaleFactorForVolume(int percent);

    // --- Spectrum ----------------------------------------------------------------------------
    // Whether a view shows the spectrum; while none does (or nothing plays) the
    // analyser rests.
    void SetSpectrumShown(bool shown);
    bool SpectrumRunning() const;
    // One frame of the display: takes what the engine played since the last frame and
    // feeds the analyser (the frame timer calls it; public for tests).
    void SpectrumFrame();
    const TSpectrumAnalyser &Analyser() const { return *FAnalyser; }
    // 10 pictures a second. The analyser learns of new sound one played block at a time:
    // the engine's 16 KB blocks last 93 ms at 44.1 kHz (longer at lower rates), so a
    // faster picture would only show the bars falling between two blocks. Each picture
    // costs a repaint and a round of the X connection; the timer is a multiple of the
    // 50 ms position poll, so the two share their wake-ups.
    static constexpr int kSpectrumFrameMs = 100;

    // --- What the views show ---------------------------------------------------------------
    // The display's line: a notice while one shows; otherwise the state mark (play,
    // pause, stop), the place in the queue ("2/3") when it holds more than one file,
    // and "artist - title" from the tags or else the file's name. Placeholder while
    // nothing has been opened.
    QString DisplayText(const QString &placeholder) const;
    QString Notice() const { return FNotice; }
    qint64 LengthMs() const { return FTrack.LengthMs; }

    // --- TMediaControl ------------------------------------------------------------------
    TPlayback Playback() override { return FPlayback; }
    TTrackInfo CurrentTrack() const override { return FTrack; }
    qint64 PositionMs() override { return FPositionMs; }
    int Volume() const override { return FVolume; }
    bool CanGoNext() const override { return Queue.HasNext(); }
    bool CanGoPrevious() const override { return Queue.HasPrevious(); }
    // A queue kept from the last run plays and pauses before any file of it is open, and
    // the place to start from can be set.
    bool CanPlay() const override { return !FTrack.File.isEmpty() || !Queue.IsEmpty(); }
    bool CanSeek() const override
    {
        return FPlayback != TPlayback::Stopped || (FQueueRestored && FTrack.File.isEmpty());
    }
    TLoop Loop() const override;
    bool Shuffle() const override { return Model->Playlist().Shuffle(); }
    void PlayPause() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void SeekTo(qint64 positionMs) override;
    void SetVolume(int percent) override;
    void SetLoop(TLoop loop) override;
    void SetShuffle(bool on) override;
    // The files become the queue and the first that plays plays. Playlist files (M3U,
    // M3U8, PLS, by name or by their first line) give their entries, read off the GUI
    // thread: the queue then changes once they are read. A file named here that the file
    // itself shows cannot play (missing, a folder, a FIFO, a URL) is told of when its
    // turn comes, as the queue goes on; when every file named is such a one, or none of
    // the new files opens, each is told of and what played and the queue stay as they
    // were. A playlist that cannot be read or is empty is told of and gives nothing.
    void OpenFiles(const QStringList &files) override;
    void Raise() override { emit RaiseRequested(); }
    void Quit() override { emit QuitRequested(); }

    // The sound device's queue the player asks of the engine: blocks of bytes, and
    // how many of them (see LoadEngine).
    static constexpr unsigned kDeviceBlockBytes = 4096;
    static constexpr unsigned kDeviceBlocks = 4;
    // The playback thread's priority (MPEG_SetPlayPriority): above normal.
    static constexpr int kPlayPriority = 1;
    static constexpr int kSeekStepMs = 5000;
    static constexpr int kVolumeStep = 5; // percent
    // The poll's period, and the shorter one while the device plays out the end of a
    // file (from kDrainPollLeadMs before the end of the decoded length).
    static constexpr int kPollMs = 50;
    static constexpr int kDrainPollMs = 10;
    static constexpr int kDrainPollLeadMs = 100;
    // How long a notice stays in the display.
    static constexpr int kNoticeMs = 6000;

signals:
    // Something the desktop's media controls show may have changed: the play state,
    // the file, the volume or the queue.
    void mediaChanged();
    // The position jumped (a seek), in ms.
    void seeked(qint64 positionMs);
    // The display's line, the state or the queue changed.
    void DisplayChanged();
    // The open file changed (File empty: none): the views' texts and tooltips.
    void TrackChanged(const TTrackInfo &track);
    // The position to show, ms, and the file's length, ms (0: unknown).
    void PositionShown(qint64 positionMs, qint64 lengthMs);
    // The slider's range: the open file's length, ms.
    void RangeChanged(int lengthMs);
    // Volume in percent (kept while muted) and mute; Shown when a key or the wheel moved
    // it, so that the display shows the level for a moment.
    void VolumeChanged(int percent, bool muted, bool shown);
    void EqualizerChanged(const TEqualizerSettings &settings);
    void SampleRateChanged(int hz);
    // New bars for the spectrum (GUI thread), heights 0..1.
    void SpectrumChanged(const std::vector<float> &bars, const std::vector<float> &peaks);
    void RaiseRequested();
    void QuitRequested();

private:
    void CreateActions();
    void UpdateActions();
    void RefreshPlayback();
    bool OpenCurrent();
    void OpenPlayable();
    void StartPlayback();
    void ResumePlayback();
    void ReportFileProblem(const QString &text);
    void PollError(const TMPEGError &error);
    void SetPollInterval(int ms);
    void ChangeVolume(int percent, bool shown);
    void ApplyGain();
    void EndOfStream();
    void UpdateSpectrumTimer();
    // Names the file the queue goes on with to the engine, which then joins it to the
    // playing one without a gap (nothing while stopped, after the last file, or when the
    // next entry is not a local file); named anew whenever the queue or its order changes.
    void QueueNextFile();
    // The same from the event loop, after what is being done now (one call for many).
    void QueueNextFileSoon();
    // The engine plays the file named by QueueNextFile now: the queue moves on to it,
    // and the track's texts, length and gain become its own.
    void NextFileHeard();
    // The track's texts, length, gain and rate become those of the file now open (or
    // heard), and its queue entry shows them.
    void TakeTrack(const QString &fileName);

    // The tags and gain of the open file, read after Open had stopped waiting for them.
    void LateTrackFacts(int serial, const TTrackFacts &facts);

    // Files to open (Replace) or add, in the order asked; playlists among them are read
    // on a worker, and the requests after one wait for it.
    struct TOpenRequest {
        QStringList Files;
        bool Replace = false;
    };
    // What the named files give: the entries, a notice per playlist that gave none, and
    // a notice per named file that the file itself shows cannot play (Bad).
    struct TExpandedFiles {
        QList<TPlaylistEntry> Entries;
        QStringList Problems;
        QStringList Bad;
        bool AllBad() const { return !Bad.isEmpty() && Bad.size() == Entries.size(); }
    };
    static TExpandedFiles ExpandFiles(const QStringList &files);
    void RequestOpen(const QStringList &files, bool replace);
    void NextOpenRequest();
    void ApplyOpenRequest(const TExpandedFiles &expanded, bool replace);
    // After an attempt to open the queue's Row: its entry shows why it could not play.
    void MarkAttempt(int row, bool opened);

    TPlayerActions FActions;
    std::unique_ptr<TPlayerSettings> FSettings;
    bool FClosing = false;
    bool FPausedFlag = false;
    TTrackInfo FTrack;
    int FTrackSerial = 0;
    TPlayback FPlayback = TPlayback::Stopped;
    bool FNextFilePending = false;  // QueueNextFileSoon has a call waiting
    qint64 FPositionMs = 0;
    int FVolume = 100;
    bool FMuted = false;
    TReplayGainSettings FReplayGain;
    TReplayGainInfo FTrackGain;
    TEqualizerSettings FEqualizer;
    QList<TEqualizerPreset> FUserPresets;
    int FSampleRate = 44100;
    // What the engine was last given (the equaliser's values are sent only on change).
    std::optional<TEngineGain> FSentGain;
    QSet<QString> FPollErrorsShown;
    QString FNotice;
    QTimer *FNoticeTimer = nullptr;
    // Where a seek while paused goes, ms (the engine seeks a playing file only).
    std::optional<int> FPendingSeekMs;
    // Where the restored file starts when it is first played, ms.
    std::optional<int> FRestoredStartMs;
    // The queue is the last run's and nothing of it has been opened yet.
    bool FQueueRestored = false;
    std::unique_ptr<TSpectrumAnalyser> FAnalyser;
    QTimer *FSpectrumTimer = nullptr;
    bool FSpectrumShown = false;
    bool FSpectrumIdle = true; // the bars have fallen to rest
    TTrackFactsReader *FFactsReader = nullptr;
    QString FQueueFileName;
    QTimer *FQueueSaveTimer = nullptr;
    QTimer *FSoundSaveTimer = nullptr;
    QList<TOpenRequest> FOpenRequests;
    bool FExpanding = false; // a request's playlists are being read
};

#endif
