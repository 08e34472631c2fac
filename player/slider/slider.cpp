#include "slider.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "keyed_bitmap.h"
#include "ruler_composer.h"
#include "slider_thumb.h"

// The default pictures are compiled into this library; a static library's resources
// register only when asked to.
static void RegisterSliderPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(slider_pictures);
        return true;
    }();
    (void)registered;
}

namespace {

// Resource names of the default pictures, by slot.
constexpr const char *kDefaultImageNames[TSlider::kImageSlotCount] = {
    ":/slider/W95_HTB", ":/slider/W95_HRL", ":/slider/W95_VTB",
    ":/slider/W95_VRL", ":/slider/W95_VTBP", ":/slider/W95_HTBP",
};

constexpr const char *kImagePropertyNames[TSlider::kImageSlotCount] = {
    "ImageHThumb", "ImageHRuler", "ImageVThumb",
    "ImageVRuler", "ImageVThumbPressed", "ImageHThumbPressed",
};

// The composed ruler starts 6 pixels in; horizontally it ends 7 pixels before the right
// edge, vertically 6 pixels above the bottom.
constexpr int kRulerWidthMargin = 13;
constexpr int kRulerHeightMargin = 12;

int ClampToInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// numerator / denominator rounded to the nearest integer, ties to the even one. The
// quotient is taken in extended precision, which holds every 64-bit operand exactly, so
// a true half always stays a half.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    const long double q = static_cast<long double>(numerator) /
                          static_cast<long double>(denominator);
    return static_cast<std::int64_t>(std::nearbyint(q));
}

}  // namespace

TSlider::TSlider(QWidget *parent) : QWidget(parent)
{
    RegisterSliderPictures();
    constructing_ = true;
    // The control paints its own background in its palette's window colour; the ruler's
    // and thumb's key-coloured pixels show it.
    setAutoFillBackground(true);
    resize(140, 40);
    orientation_ = soHorizontal;
    options_ = {soShowFocus, soShowPoints, soSmooth};
    edgeSize_ = 2;
    minValue_ = 0;
    maxValue_ = 100;
    increment_ = 10;
    setFocusPolicy(Qt::StrongFocus);
    BuildParts();
    constructing_ = false;
}

TSlider::~TSlider()
{
    // The thumb outlives this part of the object: it must not call back into it.
    thumb_->OnMouseDown = nullptr;
    thumb_->OnMouseMove = nullptr;
    thumb_->OnMouseUp = nullptr;
}

void TSlider::BuildParts()
{
    composedRuler_ = QImage();
    thumb_ = new TSliderThumb(this);
    thumb_->SetStateCount(2);
    thumb_->OnMouseDown = [this](QObject *sender, Qt::MouseButton button,
                                 Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                 int x, int y) {
        ThumbPressed(sender, button, buttons, modifiers, x, y);
    };
    thumb_->OnMouseMove = [this](QObject *sender, Qt::MouseButtons buttons,
                                 Qt::KeyboardModifiers modifiers, int x, int y) {
        ThumbDragged(sender, buttons, modifiers, x, y);
    };
    thumb_->OnMouseUp = [this](QObject *sender, Qt::MouseButton button,
                               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               int x, int y) {
        ThumbReleased(sender, button, buttons, modifiers, x, y);
    };
    for (int slot = 0; slot < kImageSlotCount; ++slot)
        SetImage(slot, QImage());
    LayoutParts();
}

// ---- Pictures ---------------------------------------------------------------------------

QImage TSlider::DefaultImage(int slot)
{
    if (slot < 0 || slot >= kImageSlotCount)
        return QImage();
    RegisterSliderPictures();
    return QImage(QString::fromLatin1(kDefaultImageNames[slot]))
        .convertToFormat(QImage::Format_ARGB32);
}

const QImage &TSlider::Image(int slot) const
{
    static const QImage none;
    if (slot < 0 || slot >= kImageSlotCount)
        return none;
    return imageSlots_[slot];
}

void TSlider::SetImage(int slot, const QImage &picture)
{
    if (slot < 0 || slot >= kImageSlotCount)
        return;
    if (!picture.isNull()) {
        imageSlots_[slot] = picture;
        userImages_ |= quint8(1u << slot);
    } else {
        imageSlots_[slot] = DefaultImage(slot);
        userImages_ &= quint8(~(1u << slot));
    }
    if (slot == (Vertical() ? isVThumb : isHThumb))
        thumb_->LoadFace(imageSlots_[slot]);
    if (!constructing_)
        RelayoutAndRepaint();
}

void TSlider::SetEdgeSize(int edgeSize)
{
    // The ruler picture must keep a middle to repeat. A negative edge would read before
    // the picture's start, so it is refused as well.
    const QImage &ruler = Vertical() ? imageSlots_[isVRuler] : imageSlots_[isHRuler];
    const int rulerLength = Vertical() ? ruler.height() : ruler.width();
    if (edgeSize < 0 || 2 * std::int64_t(edgeSize) >= rulerLength || edgeSize == edgeSize_)
        return;
    edgeSize_ = edgeSize;
    RelayoutAndRepaint();
}

int TSlider::NumThumbStates() const
{
    return thumb_->StateCount();
}

void TSlider::SetNumThumbStates(int count)
{
    if (count < 1 || count > 2 || count == thumb_->StateCount())
        return;
    thumb_->SetStateCount(count);
    // The thumb's length changed, and with it the travel: put the thumb back on Value.
    if (!constructing_)
        RelayoutAndRepaint();
}

// ---- Stored form ------------------------------------------------------------------------

bool TSlider::IsPropertyStored(const char *name) const
{
    const QByteArray key(name);
    for (int slot = 0; slot < kImageSlotCount; ++slot) {
        if (key == kImagePropertyNames[slot])
            return (userImages_ & (1u << slot)) != 0;
    }
    if (key == "UserImages")
        return userImages_ != 0;
    if (key == "EdgeSize")
        return edgeSize_ != 2;
    if (key == "Orientation")
        return orientation_ != soHorizontal;
    const int index = metaObject()->indexOfProperty(name);
    return index >= 0 && metaObject()->property(index).isStored();
}

QList<QPair<QByteArray, QVariant>> TSlider::StoredProperties() const
{
    QList<QPair<QByteArray, QVariant>> stored;
    const QMetaObject &meta = staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (!property.isWritable() || !property.isStored() || !IsPropertyStored(property.name()))
            continue;
        stored.append({QByteArray(property.name()), property.read(this)});
    }
    return stored;
}

void TSlider::Loaded()
{
    loading_ = false;
    bool reapplied = false;
    for (int slot = 0; slot < kImageSlotCount; ++slot) {
        if (userImages_ & (1u << slot)) {
            SetImage(slot, QImage(imageSlots_[slot]));
            reapplied = true;
        }
    }
    // Size changes while loading were not laid out.
    if (!reapplied)
        RelayoutAndRepaint();
}

void TSlider::loaded()
{
    Loaded();
}

void TSlider::LoadStoredProperties(const QList<QPair<QByteArray, QVariant>> &properties)
{
    BeginLoading();
    for (const auto &[name, value] : properties)
        setProperty(name.constData(), value);
    Loaded();
}

// ---- Properties ---------------------------------------------------------------------------

void TSlider::SetOrientation(TSliderOrientation orientation)
{
    if (orientation == orientation_)
        return;
    orientation_ = orientation;
    thumb_->LoadFace(imageSlots_[Vertical() ? isVThumb : isHThumb]);
    RelayoutAndRepaint();
}

void TSlider::SetOptions(TSliderOptions options)
{
    if (options == options_)
        return;
    options_ = options;
    update();
}

void TSlider::SetIncrement(int increment)
{
    if (increment <= 0 || increment == increment_)
        return;
    increment_ = increment;
    SetValue(value_);
    update();
}

void TSlider::SetMinValue(int minValue)
{
    if (minValue == minValue_ || std::int64_t(minValue) > std::int64_t(maxValue_) - increment_)
        return;
    minValue_ = minValue;
    if (options_ & soShowPoints)
        update();
}

void TSlider::SetMaxValue(int maxValue)
{
    if (maxValue == maxValue_ || std::int64_t(maxValue) < std::int64_t(minValue_) + increment_)
        return;
    maxValue_ = maxValue;
    if (options_ & soShowPoints)
        update();
}

void TSlider::SetValue(int value)
{
    if (currentlySeeking_)
        return;
    if (value > maxValue_)
        value = maxValue_;
    if (value < minValue_)
        value = minValue_;
    const int previous = value_;
    value_ = value;
    MoveThumbTo(ValueToPixel(value));
    if (value != previous)
        DoChange();
}

void TSlider::DoChange()
{
    emit OnChange(this);
}

// ---- Geometry -----------------------------------------------------------------------------

int TSlider::ThumbLength() const
{
    return Vertical() ? thumb_->height() : thumb_->width();
}

int TSlider::TravelLength() const
{
    return Vertical() ? rulerSize_.height() - thumb_->height()
                      : rulerSize_.width() - thumb_->width();
}

int TSlider::ValueToPixel(int v) const
{
    // A thumb as long as the ruler or longer cannot travel: every value sits at the start.
    const std::int64_t travel = TravelLength();
    const std::int64_t range = std::int64_t(maxValue_) - minValue_;
    std::int64_t x = 0;
    if (travel > 0 && range > 0)
        x = RoundedQuotient(travel * (std::int64_t(v) - minValue_), range);
    std::int64_t p = x + kTrackInset;
    if (Vertical())
        p = std::int64_t(height()) - p - thumb_->height();
    return ClampToInt(p);
}

int TSlider::PixelToValue(int p) const
{
    std::int64_t offset = p;
    if (Vertical())
        offset = std::int64_t(height()) - offset - thumb_->height();
    const std::int64_t travel = TravelLength();
    const std::int64_t range = std::int64_t(maxValue_) - minValue_;
    // Offsets far outside the track only give values beyond the range; bounding them keeps
    // the product within 64 bits.
    const std::int64_t along = std::clamp<std::int64_t>(offset - kTrackInset, -INT_MAX, INT_MAX);
    std::int64_t x = 0;
    if (travel > 0)
        x = RoundedQuotient(along * range, travel);
    if (options_ & soSmooth)
        return ClampToInt(x + minValue_);
    return ClampToInt((x / increment_) * increment_ + minValue_);
}

void TSlider::MoveThumbTo(int p)
{
    const int before = value_;
    p = std::clamp(p, kTrackInset, std::max(TravelLength(), 0) + kTrackInset);
    if (!(options_ & soSmooth))
        p = ValueToPixel(PixelToValue(p));
    const QPoint target = Vertical() ? QPoint(thumb_->x(), p) : QPoint(p, thumb_->y());
    // The player sets the value on every 50 ms poll; a move to the same place would
    // still cost Qt a geometry pass.
    if (thumb_->pos() != target)
        thumb_->move(target);
    if (dragging_) {
        value_ = PixelToValue(p);
        if (value_ != before)
            DoChange();
    }
}

void TSlider::StepValue(int code)
{
    const std::int64_t base = (std::int64_t(value_) / increment_) * increment_;
    switch (code) {
    case scToMin:
        SetValue(minValue_);
        break;
    case scToMax:
        SetValue(maxValue_);
        break;
    case scStepUp:
        SetValue(ClampToInt(base + increment_));
        break;
    case scStepDown:
        SetValue(ClampToInt(base - increment_));
        break;
    default:
        break;
    }
}

int TSlider::SideOfThumb(int x, int y) const
{
    const QRect thumb = thumb_->geometry();
    if (Vertical()) {
        if (y < thumb.top())
            return scStepUp;
        if (y > thumb.top() + thumb.height())
            return scStepDown;
        return scNone;
    }
    if (x < thumb.left())
        return scStepDown;
    if (x > thumb.left() + thumb.width())
        return scStepUp;
    return scNone;
}

void TSlider::ComposeRulerBitmap()
{
    if (Vertical()) {
        const QImage &picture = imageSlots_[isVRuler];
        const int length = std::max(height() - kRulerHeightMargin, 0);
        composedRuler_ = ComposeRuler(picture, length, edgeSize_, true);
        rulerSize_ = QSize(picture.width(), length);
    } else {
        const QImage &picture = imageSlots_[isHRuler];
        const int length = std::max(width() - kRulerWidthMargin, 0);
        composedRuler_ = ComposeRuler(picture, length, edgeSize_, false);
        rulerSize_ = QSize(length, picture.height());
    }
}

void TSlider::LayoutParts()
{
    const int remembered = value_;
    ComposeRulerBitmap();
    const int rw = rulerSize_.width();
    const int rh = rulerSize_.height();
    const int tw = thumb_->width();
    const int th = thumb_->height();
    const int w = width();
    const int h = height();
    if (!Vertical()) {
        thumb_->move(kTrackInset, rh - th + 7);
        rulerOrigin_ = QPoint(kTrackInset, kTrackInset);
        tickArea_ = QRect(QPoint(kTrackInset, rh + 7), QPoint(rw + kTrackInset - 1, h - 2));
    } else if (rw < tw) {
        thumb_->move(kTrackInset, kTrackInset);
        rulerOrigin_ = QPoint((tw - rw) / 2 + kTrackInset, kTrackInset);
        tickArea_ = QRect(QPoint(tw + 7, kTrackInset), QPoint(w - 2, rh + kTrackInset - 1));
    } else {
        thumb_->move((rw - tw) / 2 + kTrackInset, kTrackInset);
        rulerOrigin_ = QPoint(kTrackInset, kTrackInset);
        tickArea_ = QRect(QPoint(rw + 7, kTrackInset), QPoint(w - 2, rh + kTrackInset - 1));
    }
    SetValue(remembered);
}

void TSlider::RelayoutAndRepaint()
{
    LayoutParts();
    update();
}

// ---- Painting -----------------------------------------------------------------------------

void TSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    canvas_ = &painter;
    if (composedRuler_.width() > 0)
        DrawKeyedBitmap(painter, rulerOrigin_.x(), rulerOrigin_.y(), composedRuler_,
                        TKeyColor::FromRgb(kSliderKeyColor));
    if ((options_ & soShowFocus) && hasFocus_) {
        // A dotted rectangle 2 pixels inside the edge: every other pixel in the inverse
        // of the background, as an XOR pattern shows on a plain background.
        const QRect frame = rect().adjusted(2, 2, -2, -2);
        const QRgb background = palette().color(QPalette::Window).rgb();
        const QColor dot = QColor::fromRgb(~background | 0xFF000000u);
        painter.save();
        painter.setPen(dot);
        for (int x = frame.left(); x <= frame.right(); ++x) {
            for (int y : {frame.top(), frame.bottom()}) {
                if ((x + y) % 2 == 0)
                    painter.drawPoint(x, y);
            }
        }
        for (int y = frame.top() + 1; y < frame.bottom(); ++y) {
            for (int x : {frame.left(), frame.right()}) {
                if ((x + y) % 2 == 0)
                    painter.drawPoint(x, y);
            }
        }
        painter.restore();
    }
    if (options_ & soShowPoints) {
        if (isSignalConnected(QMetaMethod::fromSignal(&TSlider::OnDrawPoints)))
            emit OnDrawPoints(this);
        else
            PaintTicks(increment_, 3, 4);
    }
    canvas_ = nullptr;
}

void TSlider::PaintTicks(int step, int tickLength, int endTickLength)
{
    if (!canvas_ || step <= 0)
        return;
    const std::int64_t travel = TravelLength();
    const std::int64_t range = std::int64_t(maxValue_) - minValue_;
    // Widen the spacing to k steps until neighbouring marks leave 3 pixels between them;
    // k grows until a single mark remains at the latest.
    std::int64_t k = 1;
    for (;; ++k) {
        const std::int64_t n = range / (k * step);
        const std::int64_t gap = n + 1 > 1 ? (travel - (n + 1)) / n : travel;
        if (gap >= 3 || gap == travel)
            break;
    }
    const QColor pen = canvas_->pen().color();
    const int thumbCentre = (Vertical() ? thumb_->height() : thumb_->width()) / 2;
    for (std::int64_t v = minValue_; v <= maxValue_; v += k * step) {
        const int length = (v == minValue_ || v == maxValue_) ? endTickLength : tickLength;
        const int p = ValueToPixel(int(v)) + thumbCentre;
        if (Vertical())
            canvas_->fillRect(QRect(tickArea_.left(), p, length, 1), pen);
        else
            canvas_->fillRect(QRect(p, tickArea_.top(), 1, length), pen);
    }
}

// ---- Thumb dragging -----------------------------------------------------------------------

void TSlider::ThumbPressed(QObject *, Qt::MouseButton button, Qt::MouseButtons,
                           Qt::KeyboardModifiers, int x, int y)
{
    setFocus(Qt::MouseFocusReason);
    if (button != Qt::LeftButton)
        return;
    BeginDrag(Vertical() ? y : x);
}

void TSlider::BeginDrag(int grabOffset)
{
    grabOffset_ = grabOffset;
    thumb_->LoadFace(imageSlots_[Vertical() ? isVThumbPressed : isHThumbPressed]);
    RelayoutAndRepaint();
    currentlySeeking_ = true;
    dragging_ = true;
    thumb_->SetPressed(true);
}

void TSlider::ThumbDragged(QObject *, Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x,
                           int y)
{
    const QPoint client = mapFromGlobal(thumb_->mapToGlobal(QPoint(x, y)));
    if (!(buttons & Qt::LeftButton))
        return;
    MoveThumbTo(Vertical() ? client.y() - grabOffset_ : client.x() - grabOffset_);
}

void TSlider::ThumbReleased(QObject *, Qt::MouseButton, Qt::MouseButtons, Qt::KeyboardModifiers,
                            int, int)
{
    EndDrag();
}

void TSlider::EndDrag()
{
    thumb_->LoadFace(imageSlots_[Vertical() ? isVThumb : isHThumb]);
    emit OnStopTracking(this);
    currentlySeeking_ = false;
    dragging_ = false;
    trackDrag_ = false;
    thumb_->SetPressed(false);
}

// ---- Click and hold on the track ----------------------------------------------------------

// The control takes no double clicks: a quick second press is an ordinary press, which
// Qt's default double-click handling passes to mousePressEvent.
void TSlider::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    if (options_ & soJumpToClick) {
        // The thumb's middle goes under the pointer, and the press drags it from there:
        // the value follows the pointer until the button comes up.
        const QPoint at = event->position().toPoint();
        const int half = ThumbLength() / 2;
        trackDrag_ = true;
        BeginDrag(half);
        MoveThumbTo((Vertical() ? at.y() : at.x()) - half);
        return;
    }
    buttonHeld_ = true;
    lastMousePos_ = event->position().toPoint();
    heldSide_ = std::uint8_t(SideOfThumb(lastMousePos_.x(), lastMousePos_.y()));
    RepeatStep();
}

void TSlider::RepeatStep()
{
    // Stop stepping once the thumb has reached the pointer or the pointer went to the
    // other side; the timer runs on until the button comes up.
    if (SideOfThumb(lastMousePos_.x(), lastMousePos_.y()) != heldSide_)
        return;
    StepValue(heldSide_);
    if (!repeatTimerOn_) {
        repeatTimer_.start(kRepeatPeriodMs, this);
        repeatTimerOn_ = true;
    }
}

void TSlider::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == repeatTimer_.timerId() && repeatTimer_.isActive()) {
        RepeatStep();
        return;
    }
    QWidget::timerEvent(event);
}

void TSlider::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (trackDrag_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint at = event->position().toPoint();
        MoveThumbTo((Vertical() ? at.y() : at.x()) - grabOffset_);
        return;
    }
    if (buttonHeld_)
        lastMousePos_ = event->position().toPoint();
}

void TSlider::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (trackDrag_ && event->button() == Qt::LeftButton) {
        EndDrag();
        return;
    }
    EndRepeat();
}

void TSlider::EndRepeat()
{
    if (!buttonHeld_)
        return;
    repeatTimer_.stop();
    repeatTimerOn_ = false;
    buttonHeld_ = false;
}

// ---- Keyboard and focus -------------------------------------------------------------------

void TSlider::keyPressEvent(QKeyEvent *event)
{
    int code = scNone;
    if (!(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        switch (event->key()) {
        case Qt::Key_Home:
            code = scToMin;
            break;
        case Qt::Key_End:
            code = scToMax;
            break;
        case Qt::Key_Left:
            code = Vertical() ? scNone : scStepDown;
            break;
        case Qt::Key_Right:
            code = Vertical() ? scNone : scStepUp;
            break;
        case Qt::Key_Up:
            code = Vertical() ? scStepUp : scNone;
            break;
        case Qt::Key_Down:
            code = Vertical() ? scStepDown : scNone;
            break;
        default:
            break;
        }
    }
    if (code != scNone) {
        event->accept();
        StepValue(code);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrow keys belong to the control even when they do nothing here: they do
        // not travel on to the parent, which could use them to move the focus.
        event->accept();
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void TSlider::FocusChanged(bool focused)
{
    if (focused == hasFocus_)
        return;
    hasFocus_ = focused;
    if (options_ & soShowFocus)
        update();
}

// The window losing activation, or a menu popping up, leaves the slider the window's
// focused control: it keeps its focus rectangle, raises no OnExit, and raises no OnEnter
// when the window comes back (the player seeks when the focus leaves the slider for
// another control, not whenever the window is left).
static bool MovesFocusWithinWindow(const QFocusEvent *event)
{
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

void TSlider::focusInEvent(QFocusEvent *event)
{
    FocusChanged(true);
    QWidget::focusInEvent(event);
    if (!entered_) {
        entered_ = true;
        emit OnEnter(this);
    }
}

void TSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (!MovesFocusWithinWindow(event))
        return;
    FocusChanged(false);
    if (entered_) {
        entered_ = false;
        emit OnExit(this);
    }
}

void TSlider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!loading_ && !constructing_)
        RelayoutAndRepaint();
}
