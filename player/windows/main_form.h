// TMainForm: the player's main window ("Unit1").
//
// A borderless black 280 x 116 window skinned with pictures: play, pause, stop and
// eject buttons, a file-name line with the time at its right end, the seek slider, a
// close button, the "¿" link to the about window and the "Topfix" stay-on-top switch.
// The engine component Player does the playing; the slider works in whole seconds,
// Player in milliseconds.
//
// Beyond the buttons: a play queue (next and previous, and the next file starts when
// one ends), the volume (mouse wheel, Up and Down), keys for the transport, a menu on
// the right mouse button, the title and artist from the file's tags in the window's
// title and the display's tooltip, and the settings kept between runs. The desktop's
// media controls reach the same actions through TMediaControl.
//
// Every handler runs inside Guarded(): an engine failure is shown in a message box and
// ends only the handler that met it. A file of the queue that cannot be played is not
// such a failure: it is named with its reason (TFileProblem) in the display and in a
// notice that does not wait, and the queue goes on with the next file. An error met by the poll timer is shown once: the
// same one again stays quiet until the user does something (see PollError).
#ifndef ORVANE_MAIN_FORM_H
#define ORVANE_MAIN_FORM_H

#include "media_control.h"
#include "open_dialog.h"
#include "picture_controls.h"
#include "play_queue.h"
#include "slider.h"
#include "taramil_component.h"
#include "time_display.h"
#include "ui_main_form.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QTimer;
class TPlayerSettings;

class TMainForm : public QWidget, public Ui::TMainForm, public TMediaControl {
    Q_OBJECT

public:
    // AdjustStored runs after the stored settings have been assigned and before the
    // creation handler loads the engine: it is where a test points Player.DLLPath at
    // another engine build, or chooses another output.
    explicit TMainForm(const std::function<void(TMainForm &)> &adjustStored = {},
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    TTaramil *Player = nullptr;
    TOpenDialog *OpenDlg = nullptr;
    TPlayQueue Queue;

    // Opens FileName as a confirmed eject does: the queue becomes this one file, its
    // name shows, the open file is closed, this one opened (it plays at once with
    // AutoPlay) and the slider set to its length and position.
    void OpenFile(const QString &fileName);

    // The event handlers (the window's controls call them through Guarded()).
    void Inits();
    void ejectbtClick();
    void playbtClick();
    void stopbtClick();
    void pausebtClick();
    void FormClose();
    void PlayerPosUpdate(int Pos);
    void PlayerEndStream();
    void TrackBarExit();
    void TrackBarStopTracking();
    void Image2Click();
    void Image1DblClick();
    void Label1Click();
    void Label2Click();

    // The right mouse button's menu, made afresh for the present state (the window
    // shows it; a test reads and triggers its actions).
    QMenu *CreateContextMenu();

    // --- TMediaControl ------------------------------------------------------------------
    TPlayback Playback() override { return FPlayback; }
    TTrackInfo CurrentTrack() const override { return FTrack; }
    qint64 PositionMs() override { return FPositionMs; }
    int Volume() const override { return FVolume; }
    bool CanGoNext() const override { return Queue.HasNext(); }
    bool CanGoPrevious() const override { return Queue.HasPrevious(); }
    void PlayPause() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void SeekTo(qint64 positionMs) override;
    void SetVolume(int percent) override;
    void OpenFiles(const QStringList &files) override;
    void Raise() override;
    void Quit() override;

    static constexpr int kFullHeight = 116;   // pixels
    static constexpr int kRolledUpHeight = 20;
    // What one step of the keys or the mouse wheel moves.
    static constexpr int kSeekStepMs = 5000;
    static constexpr int kVolumeStep = 5;     // percent
    // The poll's period, and the shorter one while the device plays out the end of a
    // file (from kDrainPollLeadMs before the end of the decoded length).
    static constexpr int kPollMs = 50;
    static constexpr int kDrainPollMs = 10;
    static constexpr int kDrainPollLeadMs = 100;
    // How long a notice stays in the display.
    static constexpr int kNoticeMs = 6000;
    // The caption when no file is open, and the end of it when one is.
    static const char *const kCaption;

    // The open dialog's filter, two entries: the three MPEG audio extensions, and every file.
    static const char *const kOpenFilter;

    // The engine's scale factor for a volume in percent. Loudness follows the cube of
    // the percentage, as desktop volume controls do, so that equal steps sound alike:
    // 100 % is unity gain (32768), 50 % a little under -18 dB; 0 % gives the smallest
    // factor the engine takes (1), which is below the 16-bit output's last bit.
    static int ScaleFactorForVolume(int percent);

signals:
    // The window has closed (after FormClose); the program ends with it.
    void closed();
    // Something the desktop's media controls show may have changed: the play state,
    // the file, the volume or the queue.
    void mediaChanged();
    // The position jumped (a seek), in ms.
    void seeked(qint64 positionMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void AssignStoredSettings();
    void RestoreRememberedSettings();
    void ConnectHandlers();
    // Runs one action the user (or the desktop) asked for: guarded, and afterwards the
    // cached state is read again and mediaChanged raised. Errors the poll timer met
    // before may show again after it.
    void Act(const std::function<void()> &action);
    void RefreshPlayback();
    // The window's keys; true when the key was one of them.
    bool HandleKey(const QKeyEvent *event);
    // Opens the queue's current file (see OpenFile). False when the file cannot be
    // played: the problem is then reported (ReportFileProblem) and nothing is open.
    bool OpenCurrent();
    // Opens the queue's current file, or the first after it that can be played.
    void OpenPlayable();
    // Tells of a file that cannot be played without stopping anything: a line in the
    // display for a few seconds, and a notice box that waits for no answer.
    void ReportFileProblem(const QString &text);
    // The display's line: a notice while one shows; otherwise the state mark (play,
    // pause, stop), the place in the queue ("2/3") when it holds more than one file,
    // and "artist - title" from the tags or else the file's name.
    QString DisplayText() const;
    void UpdateDisplay();
    // Starts playback of the open file; a start that fails leaves no poll running.
    void StartPlayback();
    void SeekBy(qint64 deltaMs);
    void SeekToMs(qint64 positionMs);
    // After a position change: the slider to the current second, and the time.
    void ShowPositionOnTrackBar();
    void SetPollInterval(int ms);
    // Resumes a paused file, and makes the seek kept while it was paused.
    void ResumePlayback();
    // The slider's range for the open file: its length in whole seconds, but no less
    // than the smallest range the slider takes (MinValue + Increment).
    void SetTrackBarRange(int lengthMs);
    // The window title and the display's tooltip for the open file (or none).
    void ShowTrackTexts();
    void ChangeVolume(int percent);
    void ApplyVolume();
    void SetTopfix(bool onTop);
    // Stays on top, or not, without losing the window's place.
    void SetStayOnTop(bool onTop);
    // Seeks to the slider's second.
    void SeekToTrackBar();
    // The poll timer's errors: each shown once until the user acts again.
    void PollError(const TMPEGError &error);

    std::unique_ptr<TPlayerSettings> Settings;
    bool FClosing = false;
    TTrackInfo FTrack;
    int FTrackSerial = 0;
    TPlayback FPlayback = TPlayback::Stopped;
    qint64 FPositionMs = 0;
    int FVolume = 100;
    int FWheelAngle = 0; // eighths of a degree not yet turned into volume steps
    QSet<QString> FPollErrorsShown;
    QString FPlaceholder;       // the display's text while nothing has been opened
    QString FNotice;            // the problem the display shows, while FNoticeTimer runs
    QTimer *FNoticeTimer = nullptr;
    // Where a seek while paused goes, in ms (the engine seeks a playing file only).
    std::optional<int> FPendingSeekMs;
};

// Unit-level state: the window instance; the pause button was last used to pause (it
// follows the engine: set while paused, cleared by stop, end, play and open); the
// window is at full height.
extern TMainForm *MainForm;
extern bool PausedFlag;
extern bool Expanded;

#endif
