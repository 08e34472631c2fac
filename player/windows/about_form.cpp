#include "about_form.h"

#include "exception_guard.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <array>

TForm2 *Form2 = nullptr;
std::int32_t ScrollPause = 0;

namespace {

// Starting rows of the credits, below the 208-pixel client area.
constexpr int kLabel1Top = 224;
constexpr int kLabel2Top = 256;
constexpr int kLabel3Top = 288;
constexpr int kLabel4Top = 304;
constexpr int kLabel5Top = 336;
constexpr int kLabel6Top = 360;
constexpr int kLabel7Top = 376;
constexpr int kImage1Top = 403;

void SetTop(QWidget *control, int top)
{
    control->move(control->x(), top);
}

} // namespace

TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    InitPictureResources();
    setupUi(this);
    // A tool window of fixed size; the credits start below the visible rows, and no
    // scroll bar is offered for them.
    setFixedSize(324, 208);
    SetBackgroundColour(this, Qt::black);
    setAttribute(Qt::WA_QuitOnClose, false);

    const QFont title = PixelFont(QStringLiteral("Comic Sans MS"), 11, true);
    const QFont credits = PixelFont(QStringLiteral("MS Sans Serif"), 11, true);
    for (TLabel *label : {Label1, Label2}) {
        label->setFont(title);
        SetTextColour(label, Qt::red);
    }
    for (TLabel *label : {Label3, Label4, Label5, Label6, Label7}) {
        label->setFont(credits);
        SetTextColour(label, Qt::red);
    }

    // Placed at the centre of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(30);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { TimerStep(); }); });
    FClock.start();

    FormCreate();
}

void TForm2::TimerStep()
{
    ++FStepsDue;
    Timer1Timer();
}

void TForm2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (KeepsTime) {
        // The steps the timer would have made while the window was hidden.
        const qint64 due = FClock.elapsed() / Timer1->interval();
        const qint64 missed = std::max<qint64>(due - FStepsDue, 0);
        FStepsDue = std::max(due, FStepsDue);
        for (qint64 i = 0; i < missed % kCycleTicks; ++i)
            Timer1Timer();
        Timer1->start();
    }
}

void TForm2::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Timer1->stop();
}

void TForm2::FormCreate()
{
    ResetCredits();
}

void TForm2::ResetCredits()
{
    ScrollPause = 0;
    SetTop(Label1, kLabel1Top);
    SetTop(Label2, kLabel2Top);
    SetTop(Label3, kLabel3Top);
    SetTop(Label4, kLabel4Top);
    SetTop(Label5, kLabel5Top);
    SetTop(Label6, kLabel6Top);
    SetTop(Label7, kLabel7Top);
    SetTop(Image1, kImage1Top);
}

void TForm2::Timer1Timer()
{
    if (Image1->y() > kPictureStopTop) {
        const std::array<QWidget *, 8> credits = {Label1, Label2, Label3, Label4,
                                                   Label5, Label6, Label7, Image1};
        for (QWidget *control : credits)
            SetTop(control, control->y() - kScrollStep);
    } else {
        ++ScrollPause;
        if (ScrollPause > kPauseTicks)
            SetTop(Image1, Image1->y() - kScrollStep);
    }
    if (Image1->y() + Image1->height() < 0)
        ResetCredits();
}

void TForm2::FormClick()
{
    // A secondary window: closing only hides it.
    close();
}

void TForm2::mousePressEvent(QMouseEvent *event)
{
    // Presses on the labels and the picture are taken by them and never arrive here.
    FBackgroundPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TForm2::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = FBackgroundPressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    FBackgroundPressed = false;
    event->accept();
    if (click)
        Guarded([this] { FormClick(); });
}
