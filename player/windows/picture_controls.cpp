/*
 * Turns raw mouse events on a picture or label into clicks, double clicks or a move of the whole
 * window. A press inside the click area records the pointer and window positions; moves compare
 * against them, and the release decides whether it was a click. The two state flags are shared by
 * all four mouse handlers and must be cleared together when a gesture ends. Labels add sizing to
 * their text, and the free functions set fonts and palette colours.
 */
#include "picture_controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QRegion>
#include <QResizeEvent>
#include <QWindow>

void InitPictureResources()
{
    // The pictures live in a static library: their registration is reached explicitly.
    static const bool registered = [] {
        // The static's initialiser runs at the first call only, so repeated calls register nothing
        // twice.
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)registered;
}

TImage::TImage(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setScaledContents(false);
}

// The mask is worked out from the picture present now and again on a resize, so a picture set
// later needs another call here.
void TImage::SetPictureOnly(bool value)
{
    FPictureOnly = value;
    UpdateMask();
}

QRect TImage::ClickArea() const
{
    if (!FPictureOnly)
        return rect();
    const QPixmap picture = pixmap();
    // A 12 x 30 picture in a 20 x 20 control gives a 12 x 20 area. Without a picture the area is
    // empty and no press is accepted.
    return picture.isNull() ? QRect() : rect().intersected(QRect(QPoint(0, 0), picture.size()));
}

void TImage::UpdateMask()
{
    // The mask makes Qt hand presses outside the picture to the control beneath.
    if (FPictureOnly)
        setMask(QRegion(ClickArea()));
    else
        clearMask();
}

void TImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (FPictureOnly)
        UpdateMask();
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    if (!ClickArea().contains(event->position().toPoint())) {
        // An ignored press is passed on by Qt to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    FPressed = true;
    FMovingWindow = false;
    FPressGlobal = event->globalPosition().toPoint();
    FWindowAtPress = window()->pos();
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!FDragsWindow || !FPressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (!FMovingWindow) {
        // Until the pointer has travelled the platform's drag distance, the press can still become
        // a click. The distance is the sum of both axes: 3 right and 4 down count as 7.
        if ((global - FPressGlobal).manhattanLength() < QApplication::startDragDistance())
            return;
        FMovingWindow = true;
        // Let the window manager move the window where it can: it then also snaps and
        // keeps the window on screen. It takes the pointer over, so the press ends here.
        QWindow *handle = window()->windowHandle();
        if (handle && handle->startSystemMove()) {
            FPressed = false;
            FMovingWindow = false;
            return;
        }
    }
    // The fallback works from the position at the press, so rounding or skipped events cannot add
    // up. Window at (100, 100), pointer from (500, 300) to (530, 310): the window goes to (130,
    // 110).
    window()->move(FWindowAtPress + (global - FPressGlobal));
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Must be read before the flags are cleared below. Releasing outside the click area cancels
    // the click.
    const bool wasClick =
        FPressed && !FMovingWindow && ClickArea().contains(event->position().toPoint());
    FPressed = false;
    FMovingWindow = false;
    if (wasClick)
        emit clicked();
}

// Qt sends press, release, double click, release, so clicked() has already been emitted once
// before doubleClicked().
void TImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The release that follows belongs to the double click, not to a new click.
    FPressed = false;
    FMovingWindow = false;
    emit doubleClicked();
}

TLabel::TLabel(QWidget *parent) : TImage(parent)
{
    // Text labels show whatever lies behind them.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void TLabel::SetAutoSize(bool value)
{
    FAutoSize = value;
    AdjustBounds();
}

void TLabel::SetCaption(const QString &text)
{
    setText(text);
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    // A label that shows a picture keeps the size it was given.
    if (FAutoSize && pixmap().isNull())
        resize(sizeHint());
}

void TLabel::changeEvent(QEvent *event)
{
    TImage::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

QFont PixelFont(const QString &family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetTextColour(QWidget *control, const QColor &colour)
{
    // Labels draw with WindowText and edit boxes with Text, so both roles are set.
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}

QColor TextColour(const QWidget *control)
{
    return control->palette().color(QPalette::WindowText);
}

void SetBackgroundColour(QWidget *control, const QColor &colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    control->setPalette(palette);
    // A child widget does not paint its Window colour by itself unless this is on.
    control->setAutoFillBackground(true);
}
