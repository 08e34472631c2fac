// TMainForm: the player's main window ("Unit1").
//
// A borderless black 280 x 116 window skinned with pictures: play, pause, stop and
// eject buttons, a file-name line with the time at its right end, the seek slider, a
// close button, the "¿" link to the about window and the "Topfix" stay-on-top switch.
// The slider works in whole seconds, the engine in milliseconds.
//
// The window is a view of its PlayerController, which owns the engine component Player,
// the queue, the settings and the actions: the buttons call the controller, the keys,
// the mouse wheel and the menu on the right mouse button trigger the controller's
// actions, and the controller's signals move the slider, the time and the display. The
// volume slider and the spectrum sit in the skin; the playlist and equaliser windows are
// shown from the menu and remember whether they were shown and where.
//
// Every handler runs inside the controller's Act(): an engine failure is shown in a
// message box and ends only the handler that met it.
#ifndef ORVANE_MAIN_FORM_H
#define ORVANE_MAIN_FORM_H

#include "open_dialog.h"
#include "picture_controls.h"
#include "player_controller.h"
#include "slider.h"
#include "taramil_component.h"
#include "time_display.h"
#include "ui_main_form.h"

#include <QRect>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QTimer;
class TEqualizerWindow;
class TPlayerSettings;
class TPlaylistWindow;
class TSpectrumView;
class TVolumeSlider;

class TMainForm : public QWidget, public Ui::TMainForm {
    Q_OBJECT

public:
    // AdjustStored runs after the stored settings have been assigned and before the
    // creation handler loads the engine: it is where a test points Player.DLLPath at
    // another engine build, or chooses another output.
    explicit TMainForm(const std::function<void(TMainForm &)> &adjustStored = {},
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    PlayerController *Controller = nullptr;
    // The controller's engine component and queue.
    TTaramil *Player = nullptr;
    TPlayQueue &Queue;
    TOpenDialog *OpenDlg = nullptr;
    // The window is at full height (not rolled up).
    bool Expanded = true;
    // The views of the music features: two in the skin, two windows of their own
    // (hidden until asked for).
    TSpectrumView *Spectrum = nullptr;
    TVolumeSlider *VolumeSlider = nullptr;
    TPlaylistWindow *PlaylistWindow = nullptr;
    TEqualizerWindow *EqualizerWindow = nullptr;
    // Where the two views sit in the skin (window pixels): the spectrum over the speaker
    // grill at the bottom right, the volume under it.
    static constexpr QRect kSpectrumPlace{205, 87, 64, 15};
    static constexpr QRect kVolumePlace{205, 103, 64, 10};
    // The window stays on top of others ("Topfix"; Label2 shows it blue).
    bool Topfix() const { return FTopfix; }

    // Opens FileName as a confirmed eject does: the queue becomes this one file, its
    // name shows, the open file is closed, this one opened (it plays at once with
    // AutoPlay) and the slider set to its length and position.
    void OpenFile(const QString &fileName);
    // The open dialog with several files: they join the queue (the Add action).
    void AddClick();

    // The event handlers (the window's controls call them through the controller's Act()).
    // The component's two events reach the controller, which tells the window what to
    // show; PlayerPosUpdate and PlayerEndStream do the same for a caller of their own.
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

    static constexpr int kFullHeight = 116;   // pixels
    static constexpr int kRolledUpHeight = 20;
    // What one step of the keys or the mouse wheel moves.
    static constexpr int kSeekStepMs = PlayerController::kSeekStepMs;
    static constexpr int kVolumeStep = PlayerController::kVolumeStep; // percent
    // How often a notice too long for the display moves on by a character, ms.
    static constexpr int kMarqueeStepMs = 180;
    // The caption when no file is open, and the end of it when one is.
    static const char *const kCaption;

    // The open dialog's filter, two entries: the three MPEG audio extensions, and every file.
    static const char *const kOpenFilter;

signals:
    // The window has closed (after FormClose); the program ends with it.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void AssignStoredSettings();
    void CreateViews();
    // Shows or hides a window of its own, as its action asks; remembers it.
    void ShowViewWindow(QWidget *window, const QString &key, bool shown);
    // The spectrum runs while this window shows at full height.
    void UpdateSpectrumShown();
    void RestoreRememberedSettings();
    void ConnectHandlers();
    void Act(const std::function<void()> &action) { Controller->Act(action); }
    // The window's keys; true when the key was one of them.
    bool HandleKey(const QKeyEvent *event);
    // The player's keys in the playlist window: those its list does not use itself
    // (Up, Down, Home, End, Delete, Enter and Ctrl+A stay the list's; Esc closes only it).
    bool HandleViewWindowKey(const QKeyEvent *event);
    // Puts a view window where the user left it, or docked under the main window (under
    // the playlist for the equaliser when that shows), never off the screen.
    void PlaceViewWindow(QWidget *window);
    void UpdateDisplay();
    // A notice longer than the display scrolls through it, a character at a time.
    void MarqueeStep();
    void ShowPosition(qint64 positionMs, qint64 lengthMs);
    // The slider's range for the open file: its length in whole seconds, but no less
    // than the smallest range the slider takes (MinValue + Increment).
    void SetTrackBarRange(int lengthMs);
    // The window title and the display's tooltip for the open file (or none).
    void ShowTrackTexts(const TTrackInfo &track);
    void SetTopfix(bool onTop);
    // Stays on top, or not, without losing the window's place.
    void SetStayOnTop(bool onTop);
    // Seeks to the slider's second.
    void SeekToTrackBar();

    bool FClosing = false;
    bool FTopfix = false;
    bool FSpectrumOn = true;  // the user's choice; it runs only while it can be seen
    bool FViewsRestored = false; // the view windows of the last run came back
    QSet<QWidget *> FPlacedWindows; // where the user left them, or placed once already
    int FWheelAngle = 0; // eighths of a degree not yet turned into volume steps
    QString FPlaceholder; // the display's text while nothing has been opened
    QTimer *FMarqueeTimer = nullptr;
    int FMarqueeRest = 0; // steps to wait at either end of the line
};

// The window instance.
extern TMainForm *MainForm;

#endif
