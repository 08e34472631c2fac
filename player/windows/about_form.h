// TForm2: the about window ("Unit2").
//
// A small black tool window in which the product name, a version line, the credits and
// a picture scroll upward like film credits, stop with the picture near the top, then
// scroll away and start over. It is created hidden at program start, shown from the main
// window's "¿" label and hidden again by a click on its bare background. The credits
// keep time from creation to the end of the program, shown or hidden, so showing the
// window does not restart them: it shows them at whatever point of their cycle the time
// since creation has brought them to. Only the steps of a shown window are seen, so the
// 30 ms timer runs while the window is shown; on being shown again it first makes up the
// steps it missed (the cycle repeats every 299 steps, so at most 298 of them). A hidden
// window thus costs the player no wake-ups at all.
#ifndef ORVANE_ABOUT_FORM_H
#define ORVANE_ABOUT_FORM_H

#include "picture_controls.h"
#include "ui_about_form.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>

class QTimer;

class TForm2 : public QWidget, public Ui::TForm2 {
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    QTimer *Timer1 = nullptr;   // 30 ms, the animation step

    // Puts every credit line and the picture back at their starting rows below the
    // visible area (client height 208) and clears ScrollPause.
    void ResetCredits();
    // One animation step: everything moves up 3 pixels until the picture's top is at
    // 15 or above; then the picture waits 100 ticks, moves on alone, and once it has
    // left the window (bottom above row 0) the credits start over.
    void Timer1Timer();

    // Steps of one whole cycle, from a start to the next: the credits are where they
    // were after any number of whole cycles.
    static constexpr int kCycleTicks = 299;
    // Tests that make the steps themselves turn this off: showing the window then adds
    // no steps for the time gone by.
    bool KeepsTime = true;

    static constexpr int kScrollStep = 3;         // pixels per tick
    static constexpr int kPictureStopTop = 15;    // the picture stops once its top is here or above
    static constexpr int kPauseTicks = 100;       // ticks the picture stays still

protected:
    void FormCreate();
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void FormClick();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void TimerStep();

    bool FBackgroundPressed = false;
    QElapsedTimer FClock;      // since creation
    qint64 FStepsDue = 0;      // steps accounted for, by the timer or made up on showing
};

// Unit-level state: the window instance, and the ticks spent with the picture stopped.
extern TForm2 *Form2;
extern std::int32_t ScrollPause;

#endif
