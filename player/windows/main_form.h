// TMainForm: the player's main window ("Unit1").
//
// A borderless black 280 x 116 window skinned with pictures: play, pause, stop and
// eject buttons, a file-name line, the seek slider, a close button, the "¿" link to the
// about window and the "Topfix" stay-on-top switch. The engine component Player does
// the playing; the slider works in whole seconds, Player in milliseconds.
//
// Every handler runs inside Guarded(): an engine failure is shown in a message box and
// ends only the handler that met it.
#ifndef ORVANE_MAIN_FORM_H
#define ORVANE_MAIN_FORM_H

#include "open_dialog.h"
#include "picture_controls.h"
#include "slider.h"
#include "taramil_component.h"
#include "ui_main_form.h"

#include <QWidget>

#include <functional>

class TMainForm : public QWidget, public Ui::TMainForm {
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

    // Opens FileName as a confirmed eject does: shows the name, closes the open file,
    // opens this one (it plays at once with AutoPlay) and sets the slider to its length
    // and position. Used by eject, by a file dropped on the window and by the command line.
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

    static constexpr int kFullHeight = 116;   // pixels
    static constexpr int kRolledUpHeight = 20;

    // The open dialog's filter, two entries: the three MPEG audio extensions, and every file.
    static const char *const kOpenFilter;

signals:
    // The window has closed (after FormClose); the program ends with it.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void AssignStoredSettings();
    void ConnectHandlers();
    // After a position change: the slider to the current second.
    void ShowPositionOnTrackBar();
    // Stays on top, or not, without losing the window's place.
    void SetStayOnTop(bool onTop);
    // Seeks to the slider's second.
    void SeekToTrackBar();

    bool FClosing = false;
};

// Unit-level state: the window instance; the pause button was last used to pause; the
// window is at full height.
extern TMainForm *MainForm;
extern bool PausedFlag;
extern bool Expanded;

#endif
