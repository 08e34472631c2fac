// TSlider: the picture-skinned track bar that serves as the player's seek bar.
//
// The control draws a ruler picture stretched to its length (end caps kept, the middle
// repeated), shows a separate thumb window on it, and maps the thumb's pixel position to
// an integer Value between MinValue and MaxValue. The user drags the thumb, clicks and
// holds on the track (a step at once, then one every 400 ms), or uses the keyboard.
// While the thumb is dragged the control refuses programmatic Value changes and tells the
// end of the drag through OnStopTracking, so that position updates from playback and the
// user's seeking do not fight.
//
// Coordinates are the control's client pixels. Horizontally MinValue is at the left;
// vertically MaxValue is at the top. The thumb travels TravelLength pixels, starting
// 6 pixels from the control's edge.
#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <QWidget>
#include <array>
#include <cstdint>

class QPainter;
class TSliderThumb;

class TSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QImage ImageHThumb READ ImageHThumb WRITE SetImageHThumb)
    Q_PROPERTY(QImage ImageHRuler READ ImageHRuler WRITE SetImageHRuler)
    Q_PROPERTY(QImage ImageVThumb READ ImageVThumb WRITE SetImageVThumb)
    Q_PROPERTY(QImage ImageVRuler READ ImageVRuler WRITE SetImageVRuler)
    Q_PROPERTY(QImage ImageVThumbPressed READ ImageVThumbPressed WRITE SetImageVThumbPressed)
    Q_PROPERTY(QImage ImageHThumbPressed READ ImageHThumbPressed WRITE SetImageHThumbPressed)
    Q_PROPERTY(int EdgeSize READ EdgeSize WRITE SetEdgeSize)
    Q_PROPERTY(int NumThumbStates READ NumThumbStates WRITE SetNumThumbStates)
    Q_PROPERTY(bool CurrentlySeeking READ CurrentlySeeking STORED false)
    Q_PROPERTY(TSliderOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(TSliderOptions Options READ Options WRITE SetOptions)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    // Which picture slots hold the user's own picture: bit n for slot n, one byte.
    Q_PROPERTY(quint8 UserImages READ UserImages WRITE SetUserImages)

public:
    enum TSliderOrientation { soHorizontal, soVertical };
    Q_ENUM(TSliderOrientation)
    // soJumpToClick: a press on the track puts the thumb under the pointer at once and
    // drags it from there (OnStopTracking on release), instead of stepping toward the
    // pointer every 400 ms. Not among the defaults.
    enum TSliderOption {
        soShowFocus = 0x1,
        soShowPoints = 0x2,
        soSmooth = 0x4,
        soJumpToClick = 0x8
    };
    Q_DECLARE_FLAGS(TSliderOptions, TSliderOption)
    Q_FLAG(TSliderOptions)

    // The picture slots, in the order of the picture properties above.
    enum TImageSlot {
        isHThumb = 0,
        isHRuler = 1,
        isVThumb = 2,
        isVRuler = 3,
        isVThumbPressed = 4,
        isHThumbPressed = 5,
    };
    static constexpr int kImageSlotCount = 6;

    // Side and step codes. SideOfThumb yields only scNone, scStepUp or scStepDown, and
    // those serve directly as steps.
    enum TStepCode : std::uint8_t {
        scNone = 0,
        scToMin = 1,
        scToMax = 2,
        scStepUp = 3,    // one Increment toward MaxValue
        scStepDown = 4,  // one Increment toward MinValue
    };

    // The thumb keeps this far (6 pixels) from the control's edges; the repeat of a held
    // click on the track comes every 400 ms.
    static constexpr int kTrackInset = 6;
    static constexpr int kRepeatPeriodMs = 400;

    explicit TSlider(QWidget *parent = nullptr);
    ~TSlider() override;

    // Picture slots. Assigning a picture takes a copy and marks the slot as the user's;
    // assigning a null image restores the slot's default picture and clears the mark.
    const QImage &Image(int slot) const;
    void SetImage(int slot, const QImage &picture);
    const QImage &ImageHThumb() const { return Image(isHThumb); }
    void SetImageHThumb(const QImage &picture) { SetImage(isHThumb, picture); }
    const QImage &ImageHRuler() const { return Image(isHRuler); }
    void SetImageHRuler(const QImage &picture) { SetImage(isHRuler, picture); }
    const QImage &ImageVThumb() const { return Image(isVThumb); }
    void SetImageVThumb(const QImage &picture) { SetImage(isVThumb, picture); }
    const QImage &ImageVRuler() const { return Image(isVRuler); }
    void SetImageVRuler(const QImage &picture) { SetImage(isVRuler, picture); }
    const QImage &ImageVThumbPressed() const { return Image(isVThumbPressed); }
    void SetImageVThumbPressed(const QImage &picture) { SetImage(isVThumbPressed, picture); }
    const QImage &ImageHThumbPressed() const { return Image(isHThumbPressed); }
    void SetImageHThumbPressed(const QImage &picture) { SetImage(isHThumbPressed, picture); }
    // The default picture of a slot, from the program's resources.
    static QImage DefaultImage(int slot);

    int EdgeSize() const { return edgeSize_; }
    void SetEdgeSize(int edgeSize);
    int NumThumbStates() const;
    void SetNumThumbStates(int count);
    bool CurrentlySeeking() const { return currentlySeeking_; }
    TSliderOrientation Orientation() const { return orientation_; }
    void SetOrientation(TSliderOrientation orientation);
    TSliderOptions Options() const { return options_; }
    void SetOptions(TSliderOptions options);
    int Increment() const { return increment_; }
    void SetIncrement(int increment);
    int MinValue() const { return minValue_; }
    void SetMinValue(int minValue);
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int maxValue);
    int Value() const { return value_; }
    void SetValue(int value);
    quint8 UserImages() const { return userImages_; }
    void SetUserImages(quint8 userImages) { userImages_ = userImages; }

    // Storing with a form. A picture property is stored only while its slot holds the
    // user's picture; UserImages only when not empty; EdgeSize and Orientation only when
    // they differ from their defaults (2, horizontal); CurrentlySeeking never.
    bool IsPropertyStored(const char *name) const;
    // The control's own stored properties with their values, in declaration order.
    QList<QPair<QByteArray, QVariant>> StoredProperties() const;
    // Reading a form: BeginLoading, assign the stored properties, then Loaded, which
    // re-applies the user's pictures (thumb face, layout). Size changes while loading do
    // not lay the control out. LoadStoredProperties does all three.
    void BeginLoading() { loading_ = true; }
    void Loaded();
    void loaded();  // the same, under Qt's spelling
    bool Loading() const { return loading_; }
    void LoadStoredProperties(const QList<QPair<QByteArray, QVariant>> &properties);

    // Geometry, in client pixels along the slider's axis.
    // The thumb's range of travel: composed ruler length minus thumb length.
    int TravelLength() const;
    // The thumb's left (horizontal) or top (vertical) edge for value v.
    int ValueToPixel(int v) const;
    // The value for a thumb edge at p; MinValue when the thumb cannot travel.
    int PixelToValue(int p) const;
    void MoveThumbTo(int p);
    void StepValue(int code);
    int SideOfThumb(int x, int y) const;
    void LayoutParts();
    void RelayoutAndRepaint();

    TSliderThumb *ThumbControl() const { return thumb_; }
    const QImage &ComposedRuler() const { return composedRuler_; }
    // The composed ruler's size; one side may be 0, when the control is too short.
    QSize ComposedRulerSize() const { return rulerSize_; }
    QPoint RulerOrigin() const { return rulerOrigin_; }
    QRect TickArea() const { return tickArea_; }
    bool HasFocus() const { return hasFocus_; }
    bool ButtonHeld() const { return buttonHeld_; }
    bool RepeatTimerOn() const { return repeatTimerOn_; }
    // The repeat timer's id (for its QTimerEvent), or -1 while it does not run.
    int RepeatTimerId() const { return repeatTimer_.isActive() ? repeatTimer_.timerId() : -1; }
    // The painter of the paint in progress, for OnDrawPoints handlers; null otherwise.
    QPainter *Canvas() const { return canvas_; }

signals:
    // Value changed.
    void OnChange(QObject *sender);
    // Raised while painting, instead of the built-in tick marks, when connected.
    void OnDrawPoints(QObject *sender);
    // A drag of the thumb ended. The control still counts as seeking during the signal,
    // so a Value assigned by its handler is ignored.
    void OnStopTracking(QObject *sender);
    // The control became its window's focused control, or the focus left it for another
    // control of the window. Leaving the window and coming back raises neither.
    void OnEnter(QObject *sender);
    void OnExit(QObject *sender);

protected:
    // The thumb's mouse events; (x, y) are in the thumb's pixels.
    virtual void ThumbPressed(QObject *sender, Qt::MouseButton button, Qt::MouseButtons buttons,
                              Qt::KeyboardModifiers modifiers, int x, int y);
    virtual void ThumbDragged(QObject *sender, Qt::MouseButtons buttons,
                              Qt::KeyboardModifiers modifiers, int x, int y);
    virtual void ThumbReleased(QObject *sender, Qt::MouseButton button, Qt::MouseButtons buttons,
                               Qt::KeyboardModifiers modifiers, int x, int y);
    // Draws a mark every k * step, with the smallest k that leaves 3 pixels between
    // marks; marks at MinValue and MaxValue are endTickLength long, the others tickLength.
    virtual void PaintTicks(int step, int tickLength, int endTickLength);
    virtual void DoChange();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void BuildParts();
    void ComposeRulerBitmap();
    // The drag of the thumb, however it began (on the thumb, or a jump to a click).
    void BeginDrag(int grabOffset);
    void EndDrag();
    void RepeatStep();
    void EndRepeat();
    void FocusChanged(bool focused);
    bool Vertical() const { return orientation_ == soVertical; }
    int ThumbLength() const;

    std::array<QImage, kImageSlotCount> imageSlots_;
    quint8 userImages_ = 0;
    TSliderThumb *thumb_ = nullptr;
    QImage composedRuler_;
    QSize rulerSize_;
    QPoint rulerOrigin_;
    QRect tickArea_;
    int edgeSize_ = 2;
    TSliderOrientation orientation_ = soHorizontal;
    TSliderOptions options_ = {soShowFocus, soShowPoints, soSmooth};
    int increment_ = 10;
    int minValue_ = 0;
    int maxValue_ = 100;
    int value_ = 0;
    int grabOffset_ = 0;
    bool currentlySeeking_ = false;
    bool dragging_ = false;
    bool trackDrag_ = false;  // the drag began with a press on the track (soJumpToClick)
    bool hasFocus_ = false;
    bool entered_ = false;  // OnEnter raised, OnExit not yet
    bool buttonHeld_ = false;
    bool repeatTimerOn_ = false;
    QPoint lastMousePos_;
    std::uint8_t heldSide_ = scNone;
    QBasicTimer repeatTimer_;
    bool constructing_ = false;
    bool loading_ = false;
    QPainter *canvas_ = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSlider::TSliderOptions)
