/*
 * Draws a speaker mark and a rising wedge, and turns mouse, wheel and key input into a volume of 0
 * to 100 and a mute state. Input goes through ChangeByUser and ToggleMuteByUser, which emit
 * signals; SetVolume and SetMuted change the same state silently, so an owner can feed a value
 * back without starting a loop. Painting and hit testing share WedgeRect, which keeps the picture
 * and the mouse in step.
 */
#include "volume_slider.h"

#include "view_skin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
// The speaker mark's width and the gap after it, pixels.
constexpr int kSpeakerWidth = 9;
constexpr int kSpeakerGap = 3;

} // namespace

TVolumeSlider::TVolumeSlider(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The setters return early on an unchanged value, so the first tool tip has to be made here.
    UpdateToolTip();
}

QSize TVolumeSlider::sizeHint() const { return {72, 12}; }
QSize TVolumeSlider::minimumSizeHint() const { return {40, 8}; }

void TVolumeSlider::SetVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == FVolume)
        return;
    FVolume = percent;
    UpdateToolTip();
    update();
}

void TVolumeSlider::SetMuted(bool muted)
{
    if (muted == FMuted)
        return;
    FMuted = muted;
    UpdateToolTip();
    update();
}

QRect TVolumeSlider::SpeakerRect() const
{
    return {0, 0, std::min(kSpeakerWidth, width()), height()};
}

// At 72 by 12 pixels the wedge covers x 12 to 70 and is 10 high. The lower bounds of 1 keep it
// from becoming empty in a very small widget.
QRect TVolumeSlider::WedgeRect() const
{
    const int left = kSpeakerWidth + kSpeakerGap;
    return {left, 1, std::max(1, width() - left - 1), std::max(1, height() - 2)};
}

// Maps the wedge's first column to 0 and its last to 100: with columns 12 to 70, x = 41 gives 29 /
// 58, or 50. Positions outside are clamped, so a drag may leave the widget. A wedge one pixel wide
// would divide by zero, hence the early return.
int TVolumeSlider::PercentAt(int x) const
{
    const QRect wedge = WedgeRect();
    if (wedge.width() <= 1)
        return 0;
    const double fraction = double(x - wedge.left()) / (wedge.width() - 1);
    return std::clamp(int(std::lround(fraction * 100)), 0, 100);
}

void TVolumeSlider::UpdateToolTip()
{
    setToolTip(FMuted ? tr("Volume %1% (muted)").arg(FVolume) : tr("Volume %1%").arg(FVolume));
}

// Takes values out of range, so callers can add or subtract a step freely. Input while muted ends
// the mute first, even if the volume stays the same, as with a step up at 100; MuteToggled
// therefore comes before VolumeChanged.
void TVolumeSlider::ChangeByUser(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (FMuted) {
        FMuted = false;
        UpdateToolTip();
        update();
        emit MuteToggled(false);
    }
    if (percent == FVolume)
        return;
    SetVolume(percent);
    emit VolumeChanged(FVolume);
}

// The volume itself is left alone, so ending the mute brings back the old level.
void TVolumeSlider::ToggleMuteByUser()
{
    SetMuted(!FMuted);
    emit MuteToggled(FMuted);
}

void TVolumeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QColor &ink = FMuted ? ViewSkin::kDim : ViewSkin::kText;

    // The speaker: a box and a cone, crossed out in the text red while muted.
    const QRect speaker = SpeakerRect();
    const int midY = speaker.center().y();
    const int boxHalf = std::max(1, speaker.height() / 6);
    painter.fillRect(QRect(0, midY - boxHalf, 3, 2 * boxHalf + 1), ink);
    // The cone widens by one pixel up and down per column. At height 12 the half heights run from
    // 3 to 6, and the tallest column is clipped at the widget's top edge.
    for (int x = 3; x < std::min(7, speaker.width()); ++x) {
        const int half = boxHalf + (x - 2);
        painter.fillRect(QRect(x, midY - half, 1, 2 * half + 1), ink);
    }
    if (FMuted) {
        painter.setPen(ViewSkin::kText);
        painter.drawLine(0, 1, speaker.width() - 1, height() - 2);
        painter.drawLine(0, height() - 2, speaker.width() - 1, 1);
    }

    // The wedge: grows from one pixel at 0 % to the full height at 100 %; filled up to
    // the volume, outlined in dim red beyond it.
    const QRect wedge = WedgeRect();
    // The inverse of PercentAt, rounded down: 50 % of columns 12 to 70 ends at 41.
    const int filledTo = wedge.left() + (wedge.width() - 1) * FVolume / 100;
    for (int x = wedge.left(); x <= wedge.right(); ++x) {
        const int h = 1 + (wedge.height() - 1) * (x - wedge.left()) / std::max(1, wedge.width() - 1);
        const QRect column(x, wedge.bottom() - h + 1, 1, h);
        // At 0 % filledTo is still the first column, so the volume is tested too; 1 % then shows
        // one lit column and 0 % none.
        if (x <= filledTo && FVolume > 0)
            painter.fillRect(column, ink);
        else
            painter.fillRect(QRect(x, wedge.bottom(), 1, 1), ViewSkin::kDim);
    }
    painter.fillRect(QRect(wedge.right(), wedge.top(), 1, wedge.height()),
                     FVolume == 100 ? ink : ViewSkin::kDim);
    if (hasFocus()) {
        painter.setPen(QPen(ViewSkin::kDark, 1, Qt::DotLine));
        // drawRect's outline reaches one pixel past the rectangle's width and height, so it is
        // shrunk to stay inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TVolumeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    // The gap beside the speaker counts as part of it. Returning before FDragging is set keeps a
    // mute click from turning into a volume drag.
    if (x < WedgeRect().left()) {
        ToggleMuteByUser();
        return;
    }
    FDragging = true;
    ChangeByUser(PercentAt(x));
}

void TVolumeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (FDragging)
        ChangeByUser(PercentAt(event->position().toPoint().x()));
}

void TVolumeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FDragging = false;
}

void TVolumeSlider::wheelEvent(QWheelEvent *event)
{
    // Touchpads send small angles: whole notches are kept apart from the rest.
    FWheelRemainder += event->angleDelta().y() != 0 ? event->angleDelta().y()
                                                     : event->angleDelta().x();
    // Division cuts toward zero, so both directions behave alike: three turns of 50 make 150,
    // which gives one notch and leaves 30; three of -50 give -1 and leave -30.
    const int notches = FWheelRemainder / kWheelNotch;
    FWheelRemainder -= notches * kWheelNotch;
    if (notches != 0)
        ChangeByUser(FVolume + notches * kStep);
    // Accepted even without a whole notch, so that a parent does not scroll meanwhile.
    event->accept();
}

void TVolumeSlider::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Plus:
        ChangeByUser(FVolume + kStep);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Minus:
        ChangeByUser(FVolume - kStep);
        break;
    case Qt::Key_PageUp:
        ChangeByUser(FVolume + kPageStep);
        break;
    case Qt::Key_PageDown:
        ChangeByUser(FVolume - kPageStep);
        break;
    case Qt::Key_Home:
        ChangeByUser(0);
        break;
    case Qt::Key_End:
        ChangeByUser(100);
        break;
    case Qt::Key_M:
        ToggleMuteByUser();
        break;
    default:
        // The base class ignores the key, which lets it travel on to the parent; the return keeps
        // it from being accepted below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
