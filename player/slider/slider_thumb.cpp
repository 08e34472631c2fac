#include "slider_thumb.h"

#include <QMouseEvent>
#include <QPainter>

#include "keyed_bitmap.h"

// The thumb takes no keyboard focus (its slider does) and shows the ordinary arrow
// cursor. It fills no background of its own: where its face has the key colour, the
// slider's ruler and background show through.
TSliderThumb::TSliderThumb(QWidget *parent)
    : QWidget(parent), keyColor_(QColor::fromRgb(kSliderKeyColor))
{
    setFocusPolicy(Qt::NoFocus);
}

TSliderThumb::~TSliderThumb() = default;

void TSliderThumb::LoadFace(const QImage &picture)
{
    face_ = picture;
    FitToFace();
    update();
}

void TSliderThumb::FitToFace()
{
    if (face_.isNull())
        return;
    resize(face_.width() / stateCount_, face_.height());
}

void TSliderThumb::SetKeyColor(const QColor &color)
{
    if (color == keyColor_)
        return;
    keyColor_ = color;
    update();
}

void TSliderThumb::SetPressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    update();
}

void TSliderThumb::SetStateCount(int count)
{
    if (count < 1 || count > 2 || count == stateCount_)
        return;
    stateCount_ = count;
    FitToFace();
}

void TSliderThumb::paintEvent(QPaintEvent *)
{
    QRect source;  // empty: the whole face
    if (stateCount_ == 2) {
        const int half = face_.width() / 2;
        source = pressed_ ? QRect(half, 0, face_.width() - half, face_.height())
                          : QRect(0, 0, half, face_.height());
    }
    QPainter painter(this);
    DrawKeyedBitmap(painter, 0, 0, source, face_, keyColor_);
}

// Every button event stays with the thumb: none reaches the slider underneath, whose own
// presses mean clicks on the track.
void TSliderThumb::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->buttons(), event->modifiers(), at.x(), at.y());
}

void TSliderThumb::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, event->buttons(), event->modifiers(), at.x(), at.y());
}

void TSliderThumb::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint at = event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->buttons(), event->modifiers(), at.x(), at.y());
}
