/*
 * Drives a TSlider through its setters, synthetic key, mouse, focus and timer events and its
 * storage calls, then checks the value, the thumb's position and face, the raised signals and the
 * painted pixels. Most tests build a slider whose travel, the ruler length minus the thumb length,
 * is 240 pixels, so that a range of 100 gives 2.4 pixels per unit starting at pixel 6. Mouse
 * events sent to the slider itself exercise the track, while those sent to ThumbControl exercise
 * dragging, which sets CurrentlySeeking and makes SetValue refuse changes until the release.
 * Painted results are read from a grab of the widget with alpha forced opaque.
 */
#include "slider.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaProperty>
#include <QPainter>
#include <QTimerEvent>
#include <climits>
#include <gtest/gtest.h>
#include <map>

#include "slider_test_support.h"

using namespace slider_test;

namespace {

constexpr QRgb kGrey = qRgb(128, 128, 128);

// Grabs the whole slider again on each call, so the pixel reflects the state at that moment, such
// as a thumb that has just been pressed.
QRgb Shown(TSlider &slider, int x, int y)
{
    return Grab(slider).pixel(x, y) | 0xFF000000u;
}

// Counts OnChange and remembers the value it saw last.
struct ChangeCounter {
    int count = 0;
    int lastValue = -1;
    // The lambda keeps this and a reference to the slider, so a counter must not be copied or
    // moved, and it has to be alive whenever the slider raises OnChange. The tests declare it
    // after the slider for one scope.
    explicit ChangeCounter(TSlider &slider)
    {
        QObject::connect(&slider, &TSlider::OnChange, [this, &slider](QObject *sender) {
            EXPECT_EQ(sender, &slider);
            ++count;
            lastValue = slider.Value();
        });
    }
};

// Delivers the repeat timer's tick as the timer itself would.
void TickRepeatTimer(TSlider &slider)
{
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_GE(slider.RepeatTimerId(), 0) << "the repeat timer does not run";
    // The event carries the id of the running timer, so the slider takes it for its own tick and
    // the tests need not wait for the real period.
    QTimerEvent tick(slider.RepeatTimerId());
    QCoreApplication::sendEvent(&slider, &tick);
}

// ---- Construction and layout ----------------------------------------------------------

TEST(TSliderConstruction, Defaults)
{
    TSlider slider;
    EXPECT_EQ(slider.size(), QSize(140, 40));
    EXPECT_EQ(slider.Orientation(), TSlider::soHorizontal);
    // soJumpToClick is not among the defaults, so a press on the track steps the value unless a
    // test adds that option.
    EXPECT_EQ(slider.Options(),
              TSlider::TSliderOptions(TSlider::soShowFocus | TSlider::soShowPoints | TSlider::soSmooth));
    EXPECT_EQ(slider.EdgeSize(), 2);
    EXPECT_EQ(slider.MinValue(), 0);
    EXPECT_EQ(slider.MaxValue(), 100);
    EXPECT_EQ(slider.Increment(), 10);
    EXPECT_EQ(slider.Value(), 0);
    EXPECT_EQ(slider.NumThumbStates(), 2);
    EXPECT_EQ(slider.UserImages(), 0);
    EXPECT_FALSE(slider.CurrentlySeeking());
    EXPECT_EQ(slider.focusPolicy(), Qt::StrongFocus);

    // The thumb pictures hold two states side by side, so a 20 x 8 picture gives a 10 x 8 thumb
    // and a 34 x 9 one a 17 x 9 thumb. The slot order also decides the bits of UserImages.
    const QSize defaultSizes[TSlider::kImageSlotCount] = {{20, 8}, {10, 10}, {34, 9},
                                                          {8, 10}, {34, 9},  {20, 8}};
    for (int slot = 0; slot < TSlider::kImageSlotCount; ++slot) {
        EXPECT_EQ(slider.Image(slot).size(), defaultSizes[slot]) << slot;
        EXPECT_EQ(slider.Image(slot), TSlider::DefaultImage(slot)) << slot;
    }
    // Laid out once at the end of construction: a 127 x 10 ruler, the 10 x 8 thumb at the
    // start with its bottom one pixel below the ruler's.
    EXPECT_EQ(slider.ComposedRulerSize(), QSize(127, 10));
    EXPECT_EQ(slider.ThumbControl()->geometry(), QRect(6, 9, 10, 8));
    EXPECT_EQ(slider.RulerOrigin(), QPoint(6, 6));
    EXPECT_EQ(slider.TickArea().topLeft(), QPoint(6, 17));
    // The width of 140 less 13 leaves the ruler 127 long, and less the 10-pixel thumb that leaves
    // 117.
    EXPECT_EQ(slider.TravelLength(), 117);
}

TEST(TSliderLayout, BothOrientations)
{
    // The narrower of ruler and thumb is centred on the wider. The default vertical ruler is 8
    // wide under a 17-wide thumb: 6 + (17 - 8) / 2 = 10. With a 30-wide ruler the thumb moves
    // instead: 6 + (30 - 17) / 2 = 12. The ticks start one pixel past the wider of the two, at 6 +
    // 17 + 1 = 24 and 6 + 30 + 1 = 37.
    struct Case {
        const char *name;
        TSlider::TSliderOrientation orientation;
        QSize size;
        QImage verticalRuler;  // null: the default
        QRect thumb;
        QPoint rulerOrigin;
        QPoint tickOrigin;
        // Vertically the ruler is 12 shorter than the control, so 140 - 12 - 9 = 119. MinValue is
        // at the bottom, which puts the thumb of a new slider at y = 6 + 119 = 125.
        int travel;
    };
    const Case cases[] = {
        {"horizontal", TSlider::soHorizontal, {273, 25}, {}, {6, 9, 10, 8}, {6, 6}, {6, 17}, 250},
        // The default vertical ruler is narrower than the thumb: it is centred under it.
        {"vertical narrow ruler", TSlider::soVertical, {40, 140}, {}, {6, 125, 17, 9}, {10, 6},
         {24, 6}, 119},
        {"vertical wide ruler", TSlider::soVertical, {60, 140}, Solid(30, 10, kGrey),
         {12, 125, 17, 9}, {6, 6}, {37, 6}, 119},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = MakeSlider(c.size.width(), c.size.height(), c.orientation);
        if (!c.verticalRuler.isNull())
            slider->SetImageVRuler(c.verticalRuler);
        EXPECT_EQ(slider->ThumbControl()->geometry(), c.thumb);
        EXPECT_EQ(slider->RulerOrigin(), c.rulerOrigin);
        EXPECT_EQ(slider->TickArea().topLeft(), c.tickOrigin);
        EXPECT_EQ(slider->TravelLength(), c.travel);
    }
}

TEST(TSliderLayout, ResizeLaysOutAgainAndKeepsTheValue)
{
    auto slider = MakeTravelSlider(240);
    slider->SetValue(50);
    // 13 pixels lie outside the ruler and the thumb takes 10, so this width leaves a travel of
    // 120. Value 50 then belongs at 6 + 60 = 66, where it was at 126 before.
    slider->resize(13 + 10 + 120, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->TravelLength(), 120);
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_EQ(slider->ThumbControl()->x(), 66);
}

TEST(TSliderLayout, OrientationLoadsTheThumbFaceAndLaysOut)
{
    auto slider = MakeSlider(140, 40);
    slider->SetOrientation(TSlider::soVertical);
    EXPECT_EQ(slider->ThumbControl()->Face(), slider->ImageVThumb());
    EXPECT_EQ(slider->ThumbControl()->size(), QSize(17, 9));
    // The control keeps its size of 140 x 40 when it turns, so the vertical ruler has 40 - 12 = 28
    // pixels of length.
    EXPECT_EQ(slider->ComposedRulerSize(), QSize(8, 28));
    slider->SetOrientation(TSlider::soHorizontal);
    EXPECT_EQ(slider->ThumbControl()->Face(), slider->ImageHThumb());
    EXPECT_EQ(slider->ThumbControl()->size(), QSize(10, 8));
}

// ---- Value and pixel mappings ---------------------------------------------------------

struct MappingCase {
    // Both mapping tables share this row type. ValueToPixel reads value as the input and pixel as
    // the expectation, and PixelToValue reads them the other way round.
    TSlider::TSliderOrientation orientation;
    int travel, minValue, maxValue;
    int value, pixel;
};

std::unique_ptr<TSlider> MakeMappingSlider(const MappingCase &c)
{
    // Default pictures: the horizontal thumb is 10 wide, the vertical one 9 high.
    auto slider = c.orientation == TSlider::soHorizontal
                      ? MakeSlider(13 + 10 + c.travel, 40)
                      : MakeSlider(40, 12 + 9 + c.travel, TSlider::soVertical);
    // The increment goes down first, because a MaxValue below MinValue + Increment is refused:
    // with the default increment of 10 the range 0 to 4 could not be set. MaxValue comes before
    // MinValue and is checked against the initial minimum of 0, which every maximum in the tables
    // exceeds by more than 1.
    slider->SetIncrement(1);
    slider->SetMaxValue(c.maxValue);
    slider->SetMinValue(c.minValue);
    // Confirms the 13 and 12 pixels assumed in the sizes above; if the layout's margins changed,
    // the pixel tables would no longer mean what they say.
    EXPECT_EQ(slider->TravelLength(), c.travel);
    return slider;
}

TEST(TSliderMapping, ValueToPixel)
{
    const auto H = TSlider::soHorizontal;
    const auto V = TSlider::soVertical;
    // Horizontally the pixel is 6 + round((value - min) * travel / (max - min)), with halves going
    // to the even number. Vertically the same distance is taken off the bottom position: value 1
    // gives 246 - round(2.4) = 244.
    const MappingCase cases[] = {
        {H, 240, 0, 100, 0, 6},
        {H, 240, 0, 100, 1, 8},      // round(2.4) + 6
        {H, 240, 0, 100, 50, 126},
        {H, 240, 0, 100, 100, 246},
        {H, 10, 0, 4, 1, 8},         // 2.5 rounds to the even 2
        {H, 10, 0, 4, 3, 14},        // 7.5 rounds to the even 8
        {H, 240, -50, 50, 0, 126},
        {V, 240, 0, 100, 0, 246},    // MinValue at the bottom
        {V, 240, 0, 100, 100, 6},
        {V, 240, 0, 100, 50, 126},
        {V, 240, 0, 100, 1, 244},
    };
    for (const MappingCase &c : cases) {
        auto slider = MakeMappingSlider(c);
        EXPECT_EQ(slider->ValueToPixel(c.value), c.pixel)
            << (c.orientation == H ? "H" : "V") << " travel " << c.travel << " value " << c.value;
    }
}

TEST(TSliderMapping, PixelToValue)
{
    const auto H = TSlider::soHorizontal;
    const auto V = TSlider::soVertical;
    // The inverse takes the 6 pixels off, scales by range over travel and rounds halves to even.
    // With a travel of 4 and a range of 10, pixel 7 gives 1 * 10 / 4 = 2.5 and so 2, while pixel 9
    // gives 7.5 and so 8.
    const MappingCase cases[] = {
        {H, 240, 0, 100, 50, 126},
        {H, 240, 0, 100, 0, 6},
        {H, 240, 0, 100, 100, 246},
        {H, 240, 0, 100, 1, 8},      // round(0.83)
        {H, 4, 0, 10, 2, 7},         // 2.5 rounds to the even 2
        {H, 4, 0, 10, 8, 9},         // 7.5 rounds to the even 8
        {H, 240, -50, 50, 0, 126},
        {V, 240, 0, 100, 50, 126},
        {V, 240, 0, 100, 100, 6},
        {V, 240, 0, 100, 0, 246},
    };
    for (const MappingCase &c : cases) {
        auto slider = MakeMappingSlider(c);
        EXPECT_EQ(slider->PixelToValue(c.pixel), c.value)
            << (c.orientation == H ? "H" : "V") << " travel " << c.travel << " pixel " << c.pixel;
    }
}

TEST(TSliderMapping, WithoutSmoothValuesSnapToIncrements)
{
    auto slider = MakeTravelSlider(240);
    // SetOptions replaces the whole set, so naming only soShowPoints switches soSmooth off.
    slider->SetOptions(TSlider::soShowPoints);
    // The loop runs past both ends of the travel, 6 to 246, because pixels outside it must snap to
    // a multiple of the increment too.
    for (int p = 0; p <= 260; ++p) {
        const int v = slider->PixelToValue(p);
        ASSERT_EQ(v % 10, 0) << p;
    }
    slider->SetValue(15);
    // Snapping applies to pixels and to the thumb, not to an assigned value: 15 is stored as it is
    // while the thumb stands where 10 belongs, at 6 + 24 = 30.
    EXPECT_EQ(slider->Value(), 15);
    EXPECT_EQ(slider->ThumbControl()->x(), slider->ValueToPixel(10));
}

TEST(TSliderMapping, LargeRangesDoNotOverflow)
{
    auto slider = MakeTravelSlider(240);
    // The span of 4000000000 does not fit into a 32-bit int, so the mappings have to do their
    // arithmetic in a wider type.
    slider->SetMaxValue(2000000000);
    slider->SetMinValue(-2000000000);
    EXPECT_EQ(slider->ValueToPixel(0), 126);
    EXPECT_EQ(slider->ValueToPixel(2000000000), 246);
    EXPECT_EQ(slider->PixelToValue(246), 2000000000);
    EXPECT_EQ(slider->PixelToValue(6), -2000000000);
    // PixelToValue does not limit its result to MinValue and MaxValue; it only keeps it inside the
    // int range. Callers that need a value within the slider's range have to clamp it themselves.
    EXPECT_EQ(slider->PixelToValue(INT_MAX), INT_MAX) << "far beyond the end: clamped, no overflow";
    EXPECT_EQ(slider->PixelToValue(INT_MIN), INT_MIN);
}

// With the thumb as long as the ruler or longer the thumb cannot travel: it stays at the
// start, every pixel maps to MinValue, and painting and dragging still work.
TEST(TSliderMapping, NoTravelKeepsTheThumbAtTheStart)
{
    // The travel is the width less 23, so 23 gives exactly 0 and the others are negative. At 5 and
    // 1 even the ruler's own length, the width less 13, falls below zero.
    for (int width : {23, 20, 14, 5, 1}) {
        SCOPED_TRACE(width);
        auto slider = MakeSlider(width, 40);
        // Stops here if the widget did not get the tiny width, since the case would then test
        // something else.
        ASSERT_EQ(slider->width(), width);
        EXPECT_LE(slider->TravelLength(), 0);
        EXPECT_EQ(slider->ValueToPixel(50), 6);
        EXPECT_EQ(slider->PixelToValue(6), 0);
        EXPECT_EQ(slider->PixelToValue(100), 0);
        slider->SetValue(50);
        EXPECT_EQ(slider->Value(), 50);
        EXPECT_EQ(slider->ThumbControl()->x(), 6);
        QTest::keyClick(slider.get(), Qt::Key_Right);
        // Keys step the value itself and do not go through pixels, so they work although the thumb
        // cannot move.
        EXPECT_EQ(slider->Value(), 60);
        Grab(*slider);  // paints the ruler and the ticks

        QTest::mousePress(slider->ThumbControl(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(slider->ThumbControl(), QPoint(30, 2));
        QTest::mouseRelease(slider->ThumbControl(), Qt::LeftButton, {}, QPoint(30, 2));
        // A drag reads its value from the thumb's pixel, and without travel that is MinValue, so
        // even a drag to the right takes 60 down to 0.
        EXPECT_EQ(slider->Value(), 0);
        EXPECT_EQ(slider->ThumbControl()->x(), 6);
    }
    auto vertical = MakeSlider(40, 20, TSlider::soVertical);
    // 20 - 12 - 9 gives a travel of -1. The start of a vertical slider is the bottom, so the thumb
    // rests at 5, one pixel above the usual first position of 6.
    EXPECT_LT(vertical->TravelLength(), 0);
    EXPECT_EQ(vertical->ValueToPixel(70), 20 - 6 - 9);
    EXPECT_EQ(vertical->PixelToValue(0), 0);
}

// ---- Setters ----------------------------------------------------------------------------

TEST(TSliderSetters, RefusedValuesAreIgnored)
{
    // Each row runs on a fresh slider with the range 0 to 100, increment 10 and edge 2, so the
    // rows do not influence each other. The range must stay at least one increment wide: MaxValue
    // 10 is just allowed and 9 is not. The edges must leave a middle in the 10-pixel ruler
    // picture: 2 * 4 = 8 fits, 2 * 5 = 10 does not.
    struct Case {
        const char *property;
        QVariant value;
        bool accepted;
    };
    const Case cases[] = {
        {"MaxValue", 5, false},   // below MinValue + Increment
        {"MaxValue", 9, false},
        {"MaxValue", 10, true},
        {"MaxValue", 1000, true},
        {"MinValue", 91, false},  // above MaxValue - Increment
        {"MinValue", 90, true},
        {"MinValue", -20, true},
        {"Increment", 0, false},
        {"Increment", -5, false},
        {"Increment", 25, true},
        {"NumThumbStates", 0, false},
        {"NumThumbStates", 3, false},
        {"NumThumbStates", 1, true},
        {"EdgeSize", 4, true},    // default ruler picture: 10 pixels long
        {"EdgeSize", 5, false},
        {"EdgeSize", -1, false},
        {"EdgeSize", 0, true},
    };
    for (const Case &c : cases) {
        TSlider slider;
        const QVariant before = slider.property(c.property);
        // Setting by name also checks that the meta-object properties lead to the same refusals as
        // the setters.
        slider.setProperty(c.property, c.value);
        const QVariant after = slider.property(c.property);
        // A row must not assign the property's default, because a refused assignment would then
        // look like an accepted one.
        EXPECT_EQ(after == c.value, c.accepted) << c.property << " = " << c.value.toInt();
        if (!c.accepted) {
            // A refused value leaves the old one in place and is not pulled to the nearest limit:
            // MinValue 91 leaves 0, not 90.
            EXPECT_EQ(after, before) << c.property << " = " << c.value.toInt();
        }
    }
}

TEST(TSliderSetters, EdgeSizeFollowsTheCurrentRulerPicture)
{
    TSlider slider;
    slider.SetImageHRuler(Solid(7, 12, kGrey));
    // Two edges of 4 need more than 8 pixels and this picture has 7, so the old edge of 2 stays; 3
    // passes because 6 is less than 7.
    slider.SetEdgeSize(4);
    EXPECT_EQ(slider.EdgeSize(), 2);
    slider.SetEdgeSize(3);
    EXPECT_EQ(slider.EdgeSize(), 3);
    // Vertically the default 10-pixel-high ruler counts.
    slider.SetOrientation(TSlider::soVertical);
    slider.SetEdgeSize(4);
    EXPECT_EQ(slider.EdgeSize(), 4);
}

TEST(TSliderSetters, RangeChangesLeaveValueAndThumbAlone)
{
    auto slider = MakeTravelSlider(240);
    slider->SetValue(50);
    // The value may end up outside the range: 50 stays with a maximum of 40. It is limited only
    // when SetValue is next called, and the thumb also waits until then, so it keeps its place at
    // 126 although the scale has changed.
    slider->SetMaxValue(40);
    EXPECT_EQ(slider->MaxValue(), 40);
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_EQ(slider->ThumbControl()->x(), 126);
    slider->SetMinValue(-60);
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_EQ(slider->ThumbControl()->x(), 126);
}

TEST(TSliderSetters, IncrementReassignsTheValue)
{
    auto slider = MakeTravelSlider(240);
    slider->SetOptions(TSlider::soShowPoints);  // snapping shows the increment
    slider->SetValue(15);
    EXPECT_EQ(slider->ThumbControl()->x(), slider->ValueToPixel(10));
    slider->SetIncrement(20);
    // The stored 15 survives, but putting it back moves the thumb: with an increment of 20 it
    // snaps down to 0, where an increment of 10 gave 10.
    EXPECT_EQ(slider->Value(), 15);
    EXPECT_EQ(slider->ThumbControl()->x(), slider->ValueToPixel(0));
}

TEST(TSliderSetters, ValueClampsMovesTheThumbAndRaisesOnChange)
{
    auto slider = MakeTravelSlider(240);
    ChangeCounter changes(*slider);
    // The stored value decides whether OnChange is raised, not the assigned one. 150 is stored as
    // 100 and counts as a change, and the 100 that follows does not.
    const struct {
        int assigned, stored, changes;
    } steps[] = {{150, 100, 1}, {100, 100, 1}, {-5, 0, 2}, {30, 30, 3}, {30, 30, 3}};
    for (const auto &step : steps) {
        slider->SetValue(step.assigned);
        EXPECT_EQ(slider->Value(), step.stored) << step.assigned;
        EXPECT_EQ(changes.count, step.changes) << step.assigned;
        EXPECT_EQ(slider->ThumbControl()->x(), slider->ValueToPixel(step.stored));
    }
    // An unchanged value still puts the thumb back on its pixel.
    slider->MoveThumbTo(200);
    slider->SetValue(30);
    // 6 + round(30 * 2.4) = 78. SetValue must not return early for an unchanged value before it
    // has placed the thumb.
    EXPECT_EQ(slider->ThumbControl()->x(), 78);
    EXPECT_EQ(changes.count, 3);
}

// ---- Keyboard -------------------------------------------------------------------------

TEST(TSliderKeyboard, StepsFromThirtySeven)
{
    const auto H = TSlider::soHorizontal;
    const auto V = TSlider::soVertical;
    // A step starts from the increment grid and not from the value: 37 snaps down to 30, so up
    // gives 40 and down gives 20. The arrows across the slider's direction do nothing, and neither
    // does a key with Ctrl, Shift or Alt. The keypad modifier is let through, because keypad
    // arrows carry it.
    const struct {
        TSlider::TSliderOrientation orientation;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int value;
    } cases[] = {
        {H, Qt::Key_Right, {}, 40},
        {H, Qt::Key_Left, {}, 20},
        {H, Qt::Key_Home, {}, 0},
        {H, Qt::Key_End, {}, 100},
        {H, Qt::Key_Right, Qt::KeypadModifier, 40},
        {H, Qt::Key_Right, Qt::ControlModifier, 37},
        {H, Qt::Key_Home, Qt::ShiftModifier, 37},
        {H, Qt::Key_End, Qt::AltModifier, 37},
        {H, Qt::Key_Up, {}, 37},
        {H, Qt::Key_Down, {}, 37},
        {H, Qt::Key_PageUp, {}, 37},
        {V, Qt::Key_Up, {}, 40},
        {V, Qt::Key_Down, {}, 20},
        {V, Qt::Key_Home, {}, 0},
        {V, Qt::Key_End, {}, 100},
        {V, Qt::Key_Left, {}, 37},
        {V, Qt::Key_Right, {}, 37},
    };
    for (const auto &c : cases) {
        // A height of 261 less 12 and less the 9-pixel thumb gives the vertical slider the same
        // travel of 240.
        auto slider = c.orientation == H ? MakeTravelSlider(240)
                                         : MakeSlider(40, 261, TSlider::soVertical);
        slider->SetValue(37);
        QTest::keyClick(slider.get(), c.key, c.modifiers);
        EXPECT_EQ(slider->Value(), c.value)
            << (c.orientation == H ? "H " : "V ") << QKeySequence(c.key).toString().toStdString()
            << " modifiers " << int(c.modifiers);
    }
}

// Records the keys that travel on from the slider to its parent.
class KeyRecordingParent : public QWidget {
public:
    // Qt passes a key event on to the parent widget when the child ignores it, so this list shows
    // which keys the slider did not accept.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

TEST(TSliderKeyboard, ArrowKeysStayWithTheControl)
{
    KeyRecordingParent parent;
    // The parent owns the slider and deletes it.
    auto *slider = new TSlider(&parent);
    slider->SetOrientation(TSlider::soVertical);
    parent.show();
    // Left and Right do nothing on a vertical slider, yet they must be accepted as well; otherwise
    // the parent would get them and could act on them.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home,
                        Qt::Key_Escape, Qt::Key_A})
        QTest::keyClick(slider, key);
    const std::vector<int> passedOn = {Qt::Key_Escape, Qt::Key_A};
    EXPECT_EQ(parent.keys, passedOn);
}

TEST(TSliderKeyboard, StepsClampAndStepFromTheIncrementGrid)
{
    auto slider = MakeTravelSlider(240);
    slider->SetValue(95);
    slider->StepValue(TSlider::scStepUp);
    // 95 snaps to 90 before the step, so the result is exactly 100 and needs no clamping; the next
    // step up would give 110 and is held at 100.
    EXPECT_EQ(slider->Value(), 100);
    slider->StepValue(TSlider::scStepUp);
    EXPECT_EQ(slider->Value(), 100);
    slider->SetValue(3);
    slider->StepValue(TSlider::scStepDown);
    // 3 snaps to 0, and one step below that is clamped back to MinValue.
    EXPECT_EQ(slider->Value(), 0);
    slider->StepValue(TSlider::scNone);
    // Codes other than the two steps are ignored without an error. At value 0 an upward step would
    // show as 10.
    slider->StepValue(9);
    EXPECT_EQ(slider->Value(), 0);
}

// ---- Click and hold on the track --------------------------------------------------------

TEST(TSliderClickAndHold, StepsUntilTheThumbReachesThePointer)
{
    // Value 0 puts the thumb at 6 to 16, so a press at 200 lies to its right and steps up.
    auto slider = MakeTravelSlider(240);
    ChangeCounter changes(*slider);
    // Right of the thumb: one step at once, then one per tick.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(slider->Value(), 10);
    EXPECT_TRUE(slider->ButtonHeld());
    EXPECT_TRUE(slider->RepeatTimerOn());
    // At 70 the thumb starts at 174 and ends before 200, so one more step follows. From 80 on the
    // ticks still arrive, as TickRepeatTimer insists on a running timer, but they change nothing.
    const int expected[] = {20, 30, 40, 50, 60, 70, 80, 80, 80};
    for (int value : expected) {
        TickRepeatTimer(*slider);
        EXPECT_EQ(slider->Value(), value);
    }
    // At 80 the thumb covers x 198..208, so the pointer at 200 is no longer beside it.
    EXPECT_EQ(slider->ThumbControl()->x(), 198);
    // One change from the press and seven from the ticks; the two ticks at 80 raise none.
    EXPECT_EQ(changes.count, 8);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_FALSE(slider->ButtonHeld());
    EXPECT_FALSE(slider->RepeatTimerOn());
    // -1 stands for no running timer, which TickRepeatTimer relies on.
    EXPECT_EQ(slider->RepeatTimerId(), -1);
}

// With soJumpToClick a press on the track puts the thumb's middle under the pointer and
// drags it from there: no steps, no repeat; the value refuses other changes until the
// release, which ends the drag as a released thumb does.
TEST(TSliderClickAndHold, JumpToClickPutsTheThumbUnderThePointerAndDragsIt)
{
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "smooth" : "snapped");
        auto slider = MakeTravelSlider(240);
        // The jump is added to the existing options, and only soSmooth varies between the two
        // runs.
        TSlider::TSliderOptions options = slider->Options() | TSlider::soJumpToClick;
        options.setFlag(TSlider::soSmooth, smooth);
        slider->SetOptions(options);
        ChangeCounter changes(*slider);
        int stops = 0;
        QObject::connect(slider.get(), &TSlider::OnStopTracking, [&] {
            ++stops;
            EXPECT_TRUE(slider->CurrentlySeeking()) << "still seeking while it is told";
        });
        // The thumb is 10 wide: its left edge goes to 195, round(189 * 100 / 240) = 79.
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(200, 20));
        // Without soSmooth the 79 read from the pixel snaps down to 70.
        EXPECT_EQ(slider->Value(), smooth ? 79 : 70);
        EXPECT_TRUE(slider->CurrentlySeeking());
        // The jump is a drag from the first moment, so the state that belongs to click and hold
        // must stay off even though the left button is down.
        EXPECT_FALSE(slider->ButtonHeld());
        EXPECT_FALSE(slider->RepeatTimerOn());
        slider->SetValue(5); // as a position update would
        EXPECT_EQ(slider->Value(), smooth ? 79 : 70);
        QTest::mouseMove(slider.get(), QPoint(66, 20));
        // 22.9 rounds to 23, or snaps to 20. The pointer keeps hold of the thumb's middle, 5
        // pixels in, for the whole drag.
        EXPECT_EQ(slider->Value(), smooth ? 23 : 20); // left edge 61: round(55 * 100 / 240)
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(66, 20));
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(slider->CurrentlySeeking());
        // Only the press and the move changed the value; the refused SetValue and the release must
        // not raise OnChange.
        EXPECT_EQ(changes.count, 2);
        slider->SetValue(50);
        EXPECT_EQ(slider->Value(), 50);
    }
}

TEST(TSliderClickAndHold, PointerMovingToTheOtherSideStopsTheSteps)
{
    auto slider = MakeTravelSlider(240);
    slider->SetValue(50);  // thumb at 126..136
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(20, 20));
    // The step moves the thumb from 126 to 102, still right of the pointer at 20.
    EXPECT_EQ(slider->Value(), 40);
    // The press fixes the direction of the steps. With the pointer now right of the thumb the
    // ticks pause and do not turn round, and the timer keeps running so that the steps resume once
    // the pointer is back on the left.
    QTest::mouseMove(slider.get(), QPoint(240, 20));
    TickRepeatTimer(*slider);
    EXPECT_EQ(slider->Value(), 40);
    QTest::mouseMove(slider.get(), QPoint(10, 20));
    TickRepeatTimer(*slider);
    EXPECT_EQ(slider->Value(), 30);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(10, 20));
}

TEST(TSliderClickAndHold, VerticalAboveTheThumbStepsUp)
{
    auto slider = MakeSlider(40, 261, TSlider::soVertical);
    // A new vertical slider has its thumb at the bottom, y = 246, so y = 20 is above it and means
    // a larger value.
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(12, 20));
    EXPECT_EQ(slider->Value(), 10);
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(12, 20));
}

TEST(TSliderClickAndHold, OnlyTheLeftButtonSteps)
{
    auto slider = MakeTravelSlider(240);
    QTest::mousePress(slider.get(), Qt::RightButton, {}, QPoint(200, 20));
    // The same press with the left button would have given 10 at once.
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_FALSE(slider->ButtonHeld());
    EXPECT_FALSE(slider->RepeatTimerOn());
    QTest::mouseRelease(slider.get(), Qt::RightButton, {}, QPoint(200, 20));
}

TEST(TSliderClickAndHold, RepeatsEvery400Milliseconds)
{
    auto slider = MakeTravelSlider(240);
    QElapsedTimer clock;
    // Started before the press, so the time measured cannot be shorter than the timer's own
    // period.
    clock.start();
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(slider->Value(), 10);
    // Waits for the real timer, with a limit far above one period so that a slow machine does not
    // fail the test.
    ASSERT_TRUE(WaitFor([&] { return slider->Value() != 10; }, 3000));
    EXPECT_EQ(slider->Value(), 20);
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 380) << "the second step came before the period was over";
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(200, 20));
    // Read after the release and not assumed to be 20, because a further tick may have come before
    // it. The wait that follows is longer than a period, so a timer still running would show.
    const int released = slider->Value();
    QTest::qWait(450);
    EXPECT_EQ(slider->Value(), released) << "no step after the release";
}

// ---- Dragging the thumb -----------------------------------------------------------------

TEST(TSliderDrag, PressDragReleaseSeeksAndIgnoresValue)
{
    auto slider = MakeTravelSlider(240);
    TSliderThumb *thumb = slider->ThumbControl();
    ChangeCounter changes(*slider);
    int stops = 0;
    QObject::connect(slider.get(), &TSlider::OnStopTracking, [&](QObject *sender) {
        EXPECT_EQ(sender, slider.get());
        ++stops;
        EXPECT_TRUE(slider->CurrentlySeeking());
        // OnStopTracking is raised before CurrentlySeeking goes off. A handler can therefore read
        // the final value, but cannot assign a new one yet.
        slider->SetValue(10);  // a position update arriving now is ignored
        EXPECT_EQ(slider->Value(), 50);
    });

    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(slider->CurrentlySeeking());
    EXPECT_TRUE(thumb->Pressed());
    // A press changes the picture as well as the state, and the horizontal slider has to take it
    // from the horizontal pressed slot.
    EXPECT_EQ(thumb->Face(), slider->ImageHThumbPressed());

    slider->SetValue(80);  // ignored while seeking
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_EQ(thumb->x(), 6);

    // The grab point stays under the pointer: 3 pixels into the thumb.
    QTest::mouseMove(thumb, QPoint(3 + 120, 3));
    // Positions are relative to the thumb: 6 + 123 is x = 129 in the slider, and less the grab
    // offset of 3 the left edge goes to 126, which is value 50.
    EXPECT_EQ(thumb->x(), 126);
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_EQ(changes.count, 1);

    // The thumb has moved by now, so (3, 3) within it is the same place where the pointer already
    // was, and the release moves nothing.
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(slider->CurrentlySeeking());
    EXPECT_FALSE(thumb->Pressed());
    EXPECT_EQ(thumb->Face(), slider->ImageHThumb());
    EXPECT_EQ(slider->Value(), 50) << "the assignment made during the drag stays lost";

    slider->SetValue(70);
    EXPECT_EQ(slider->Value(), 70);
}

TEST(TSliderDrag, DragClampsToTheEnds)
{
    auto slider = MakeTravelSlider(240);
    TSliderThumb *thumb = slider->ThumbControl();
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(5, 3));
    // Far more than the travel, so without clamping the thumb would leave the control. The next
    // move starts from the thumb's new place at 246, and 900 to the left is past the start as
    // well.
    QTest::mouseMove(thumb, QPoint(900, 3));
    EXPECT_EQ(slider->Value(), 100);
    EXPECT_EQ(thumb->x(), 246);
    QTest::mouseMove(thumb, QPoint(-900, 3));
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_EQ(thumb->x(), 6);
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(0, 3));
}

TEST(TSliderDrag, WithoutSmoothTheDragSnaps)
{
    auto slider = MakeTravelSlider(240);
    slider->SetOptions(TSlider::soShowPoints);
    TSliderThumb *thumb = slider->ThumbControl();
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(0, 3));
    QTest::mouseMove(thumb, QPoint(113, 3));  // pixel 119: value 47
    EXPECT_EQ(slider->Value(), 40);
    // The thumb goes to the pixel of the snapped value, 6 + 96 = 102, and does not stay under the
    // pointer at 119.
    EXPECT_EQ(thumb->x(), slider->ValueToPixel(40));
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(0, 3));
}

TEST(TSliderDrag, VerticalDragFollowsY)
{
    auto slider = MakeSlider(40, 261, TSlider::soVertical);
    TSliderThumb *thumb = slider->ThumbControl();
    // The bottom position, 6 + 240, since the value is 0. Moving up by 120 reaches 126, the middle
    // of the travel, and so value 50.
    ASSERT_EQ(thumb->y(), 246);
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(thumb->Face(), slider->ImageVThumbPressed());
    QTest::mouseMove(thumb, QPoint(3, 3 - 120));
    EXPECT_EQ(thumb->y(), 126);
    EXPECT_EQ(slider->Value(), 50);
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(thumb->Face(), slider->ImageVThumb());
}

TEST(TSliderDrag, RightButtonOnlyFocusesButItsReleaseStillStopsTracking)
{
    auto slider = MakeTravelSlider(240);
    int stops = 0;
    QObject::connect(slider.get(), &TSlider::OnStopTracking, [&](QObject *) { ++stops; });
    QTest::mousePress(slider->ThumbControl(), Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_FALSE(slider->CurrentlySeeking());
    EXPECT_FALSE(slider->ThumbControl()->Pressed());
    // Without a left press there is no drag, so the move leaves both value and thumb alone.
    QTest::mouseMove(slider->ThumbControl(), QPoint(100, 3));
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_EQ(slider->ThumbControl()->x(), 6);
    QTest::mouseRelease(slider->ThumbControl(), Qt::RightButton, {}, QPoint(100, 3));
    // Handlers of OnStopTracking must be ready for a call with no drag before it.
    EXPECT_EQ(stops, 1);
}

TEST(TSliderDrag, PressOnTheThumbDoesNotStepTheTrack)
{
    auto slider = MakeTravelSlider(240);
    QTest::mousePress(slider->ThumbControl(), Qt::LeftButton, {}, QPoint(3, 3));
    // The press goes to the thumb, a control of its own, and must not reach the track as well, or
    // the value would step before the drag begins.
    EXPECT_FALSE(slider->ButtonHeld());
    EXPECT_EQ(slider->Value(), 0);
    QTest::mouseRelease(slider->ThumbControl(), Qt::LeftButton, {}, QPoint(3, 3));
}

// ---- Tick marks -------------------------------------------------------------------------

// x positions of tick pixels along the tick area's first row, with their lengths.
std::map<int, int> HorizontalTicks(TSlider &slider)
{
    // Counts black pixels downwards from the top of the tick area, and columns that do not start
    // black are left out. Callers switch soShowFocus off, because the focus rectangle's dots are
    // black on white too.
    const QImage image = Grab(slider);
    const int top = slider.TickArea().top();
    std::map<int, int> ticks;
    for (int x = 0; x < image.width(); ++x) {
        int length = 0;
        while (top + length < image.height() && (image.pixel(x, top + length) | 0xFF000000u) == kBlack)
            ++length;
        if (length > 0)
            ticks[x] = length;
    }
    return ticks;
}

TEST(TSliderTicks, SpacingWidensUntilMarksAreThreePixelsApart)
{
    struct Case {
        int travel;
        std::vector<int> values;  // values that get a mark
    };
    // With a travel of 20, marks at each increment leave (20 - 11) / 10 = 0 pixels between them
    // and marks at every second one (20 - 6) / 5 = 2, both under 3. Every third gives (20 - 4) / 3
    // = 5, but 100 is no multiple of 30 and goes without a mark. Without travel all values share
    // one pixel, so a single mark is left.
    const Case cases[] = {
        {240, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},  // gap (240 - 11) / 10 = 22
        {20, {0, 30, 60, 90}},                                // k = 3: gap 5, no mark at 100
        {0, {0}},
    };
    for (const Case &c : cases) {
        auto slider = MakeTravelSlider(c.travel);
        slider->SetOptions({TSlider::soShowPoints, TSlider::soSmooth});
        std::map<int, int> expected;
        // A mark stands under the middle of the 10-pixel thumb, hence the 5. Only MinValue and
        // MaxValue get the long mark: 90 is the last mark in the second case and is still 3 long.
        for (int v : c.values)
            expected[slider->ValueToPixel(v) + 5] = (v == 0 || v == 100) ? 4 : 3;
        EXPECT_EQ(HorizontalTicks(*slider), expected) << "travel " << c.travel;
    }
}

TEST(TSliderTicks, VerticalTicksRunRightOfTheThumb)
{
    auto slider = MakeSlider(40, 261, TSlider::soVertical);
    slider->SetOptions({TSlider::soShowPoints, TSlider::soSmooth});
    const QImage image = Grab(*slider);
    const int left = slider->TickArea().left();
    for (int v = 0; v <= 100; v += 10) {
        // Half of the 9-pixel thumb, rounded down.
        const int y = slider->ValueToPixel(v) + 4;
        const int length = (v == 0 || v == 100) ? 4 : 3;
        EXPECT_EQ(image.pixel(left + length - 1, y) | 0xFF000000u, kBlack) << v;
        // The pixel after the mark is white, which fixes its length, and the row below is white,
        // which fixes its thickness at one pixel.
        EXPECT_EQ(image.pixel(left + length, y) | 0xFF000000u, kWhite) << v;
        EXPECT_EQ(image.pixel(left, y + 1) | 0xFF000000u, kWhite) << v;
    }
}

TEST(TSliderTicks, OnDrawPointsReplacesTheBuiltInTicks)
{
    auto slider = MakeTravelSlider(240);
    slider->SetOptions({TSlider::soShowPoints, TSlider::soSmooth});
    int calls = 0;
    QObject::connect(slider.get(), &TSlider::OnDrawPoints, [&](QObject *sender) {
        EXPECT_EQ(sender, slider.get());
        ++calls;
        // Canvas is set only while the slider paints, so a handler has to draw during the call and
        // must not keep the pointer; after the grab it is null again.
        ASSERT_NE(slider->Canvas(), nullptr);
        slider->Canvas()->fillRect(QRect(50, 30, 1, 1), Qt::red);
    });
    const QImage image = Grab(*slider);
    // At least one call, because the slider may be painted more than once.
    EXPECT_GE(calls, 1);
    EXPECT_EQ(image.pixel(50, 30) | 0xFF000000u, kRed);
    // x = 11 is 6 + 5, where the built-in mark for value 0 would be. A connected handler replaces
    // the marks and is not drawn on top of them.
    EXPECT_EQ(image.pixel(11, slider->TickArea().top()) | 0xFF000000u, kWhite);
    EXPECT_EQ(slider->Canvas(), nullptr);

    slider->SetOptions(TSlider::soSmooth);  // no points: neither ticks nor the event
    calls = 0;
    Grab(*slider);
    EXPECT_EQ(calls, 0);
}

// ---- Pictures and drawing -----------------------------------------------------------------

TEST(TSliderPictures, AssigningAndClearingSlots)
{
    auto slider = MakeTravelSlider(240);
    QImage thumb = TwoHalves(30, 6, kRed, kGreen);
    slider->SetImageHThumb(thumb);
    // Each slot has its own bit, set while the slot holds a user's picture: 0x01 for the
    // horizontal thumb, 0x02 for the horizontal ruler and 0x04 for the vertical thumb.
    EXPECT_EQ(slider->UserImages(), 0x01);
    EXPECT_EQ(slider->ThumbControl()->Face(), thumb);
    // Two states by default, so half of the 30 pixels is shown.
    EXPECT_EQ(slider->ThumbControl()->size(), QSize(15, 6));
    EXPECT_EQ(slider->TravelLength(), 250 - 15) << "laid out again";
    thumb.fill(kBlue);  // the slot holds its own copy
    EXPECT_EQ(slider->ImageHThumb().pixel(0, 0) | 0xFF000000u, kRed);

    // A vertical thumb does not touch the horizontal slider's face.
    slider->SetImageVThumb(Solid(10, 10, kBlue));
    EXPECT_EQ(slider->UserImages(), 0x05);
    EXPECT_EQ(slider->ThumbControl()->size(), QSize(15, 6));

    slider->SetImageHRuler(Solid(7, 12, kGrey));
    EXPECT_EQ(slider->UserImages(), 0x07);
    EXPECT_EQ(slider->ComposedRulerSize(), QSize(250, 12));

    // A null picture gives the slot back to its default, clears its bit and leaves the other two
    // set: 0x07 becomes 0x06. The thumb's size follows at once.
    slider->SetImageHThumb(QImage());
    EXPECT_EQ(slider->UserImages(), 0x06);
    EXPECT_EQ(slider->ImageHThumb(), TSlider::DefaultImage(TSlider::isHThumb));
    EXPECT_EQ(slider->ThumbControl()->size(), QSize(10, 8));
}

TEST(TSliderPictures, NumThumbStatesOnePutsTheWholePictureOnTheThumb)
{
    auto slider = MakeSlider(273, 25);
    slider->SetImageHThumb(Solid(20, 7, kRed));
    slider->SetNumThumbStates(1);
    EXPECT_EQ(slider->ThumbControl()->size(), QSize(20, 7));
    slider->SetImageHRuler(Solid(7, 12, kGrey));
    EXPECT_EQ(slider->ComposedRulerSize(), QSize(260, 12));
    // The ruler is 273 - 13 = 260 long, and the undivided picture takes 20 of it.
    EXPECT_EQ(slider->TravelLength(), 240);
    slider->SetValue(50);
    slider->SetNumThumbStates(2);
    EXPECT_EQ(slider->TravelLength(), 250);
    // Two states halve the thumb to 10, so the travel grows to 250 and value 50 moves from 126 to
    // 6 + 125 = 131.
    EXPECT_EQ(slider->ThumbControl()->x(), 131) << "the thumb is put back on its value";
}

TEST(TSliderDrawing, KeyColourShowsTheBackgroundAndTheRulerIsDrawn)
{
    auto slider = MakeTravelSlider(240, 40);
    slider->SetOptions({TSlider::soShowPoints, TSlider::soSmooth});
    const QImage image = Grab(*slider);
    const QPoint ruler = slider->RulerOrigin();
    // The default ruler: olive above the groove, then grey, black, silver and white rows.
    EXPECT_EQ(image.pixel(ruler.x() + 100, ruler.y()) | 0xFF000000u, kWhite);
    EXPECT_EQ(image.pixel(ruler.x() + 100, ruler.y() + 5) | 0xFF000000u, kGrey);
    EXPECT_EQ(image.pixel(ruler.x() + 100, ruler.y() + 6) | 0xFF000000u, kBlack);
    // The key colour must not show anywhere, neither from the ruler nor from the thumb drawn over
    // it.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixel(x, y) | 0xFF000000u, kOlive) << x << "," << y;
}

TEST(TSliderDrawing, PressedFaceIsShownWhileDragging)
{
    auto slider = MakeTravelSlider(240);
    // Four half pictures in three colours: at the thumb's corner red means the normal state, and
    // green can only come from the right half of the pressed picture.
    slider->SetImageHThumb(TwoHalves(20, 8, kRed, kBlue));
    // Two see-through pixels in the pressed state: one over the ruler's olive margin, one
    // over its groove.
    QImage pressed = TwoHalves(20, 8, kBlue, kGreen);
    // The right half starts at x = 10, so these pixels appear at (5, 0) and (6, 3) of the thumb.
    pressed.setPixel(15, 0, kOlive);
    pressed.setPixel(16, 3, kOlive);
    slider->SetImageHThumbPressed(pressed);
    TSliderThumb *thumb = slider->ThumbControl();
    const int top = thumb->y();
    EXPECT_EQ(Shown(*slider, 6, top), kRed);

    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(Shown(*slider, 6, top), kGreen);
    // The thumb's top is three rows below the ruler's, so its row 0 lies on the ruler's row 3,
    // which is olive, and its row 3 on row 6, the black one. The two checks that follow depend on
    // this.
    ASSERT_EQ(top, 9);
    EXPECT_EQ(Shown(*slider, 6 + 5, top), kWhite) << "the background shows through";
    EXPECT_EQ(Shown(*slider, 6 + 6, top + 3), kBlack) << "the ruler's groove shows through";
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(Shown(*slider, 6, top), kRed);
}

TEST(TSliderDrawing, DefaultThumbPicturesShowRaisedAndPressedFaces)
{
    auto slider = MakeTravelSlider(240);
    TSliderThumb *thumb = slider->ThumbControl();
    const QPoint at = thumb->pos();
    EXPECT_EQ(Shown(*slider, at.x(), at.y()), kWhite) << "raised: light top-left edge";
    // (9, 7) is the last pixel of the 10 x 8 thumb. Swapping the light and dark edges is what
    // makes the pressed face look sunken.
    EXPECT_EQ(Shown(*slider, at.x() + 9, at.y() + 7), kBlack) << "raised: dark bottom-right";
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(Shown(*slider, at.x(), at.y()), kGrey) << "sunken: dark top-left edge";
    EXPECT_EQ(Shown(*slider, at.x() + 9, at.y() + 7), kWhite) << "sunken: light bottom-right";
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(1, 1));

    // The pointed vertical thumb: the corners beside its point are see-through.
    auto vertical = MakeSlider(40, 140, TSlider::soVertical, kBlue);
    const QPoint v = vertical->ThumbControl()->pos();
    // The blue background sets see-through corners apart from the white of the thumb's light
    // edges. The thumb is 17 x 9, so x = 16 is its last column and y = 4 its middle row.
    EXPECT_EQ(Shown(*vertical, v.x() + 16, v.y()), kBlue);
    EXPECT_EQ(Shown(*vertical, v.x() + 16, v.y() + 4), kBlack) << "the tip";
}

TEST(TSliderDrawing, FocusRectangleWhileFocused)
{
    auto slider = MakeTravelSlider(240, 40);
    slider->activateWindow();
    slider->setFocus();
    // Activation and focus may arrive later through the event loop, so the test waits for them
    // before it grabs.
    ASSERT_TRUE(WaitFor([&] { return slider->HasFocus(); }, 2000));
    QImage image = Grab(*slider);
    EXPECT_EQ(image.pixel(2, 2) | 0xFF000000u, kBlack) << "a dot in the inverse of white";
    EXPECT_EQ(image.pixel(3, 2) | 0xFF000000u, kWhite);
    // The rectangle lies two pixels inside the control, which makes width - 3 its right-hand
    // column.
    EXPECT_EQ(image.pixel(slider->width() - 3, 4) | 0xFF000000u, kBlack);

    slider->SetOptions({TSlider::soShowPoints, TSlider::soSmooth});
    image = Grab(*slider);
    // The slider still has the focus; only the option keeps the rectangle from being drawn.
    EXPECT_EQ(image.pixel(2, 2) | 0xFF000000u, kWhite);
}

TEST(TSliderFocus, OnlyFocusMovesWithinTheWindowCount)
{
    TSlider slider;
    int enters = 0, exits = 0;
    QObject::connect(&slider, &TSlider::OnEnter, [&](QObject *) { ++enters; });
    QObject::connect(&slider, &TSlider::OnExit, [&](QObject *) { ++exits; });
    // The rows build on each other, since the counts and the focus state carry over, so their
    // order matters. Leaving because of the window or a popup keeps HasFocus on, and the return
    // then counts as nothing new. The same activation reason does count as an enter when the
    // slider did not have the focus before.
    const struct {
        QEvent::Type type;
        Qt::FocusReason reason;
        bool hasFocus;
        int enters, exits;
    } steps[] = {
        {QEvent::FocusIn, Qt::TabFocusReason, true, 1, 0},
        {QEvent::FocusOut, Qt::ActiveWindowFocusReason, true, 1, 0},  // window left
        {QEvent::FocusIn, Qt::ActiveWindowFocusReason, true, 1, 0},   // and back
        {QEvent::FocusOut, Qt::PopupFocusReason, true, 1, 0},
        {QEvent::FocusOut, Qt::MouseFocusReason, false, 1, 1},        // another control
        // Given the focus while the window was inactive: it comes with the activation.
        {QEvent::FocusIn, Qt::ActiveWindowFocusReason, true, 2, 1},
        {QEvent::FocusOut, Qt::TabFocusReason, false, 2, 2},
    };
    for (const auto &step : steps) {
        // The events are sent straight to the slider, so no window has to be shown or activated.
        QFocusEvent event(step.type, step.reason);
        QCoreApplication::sendEvent(&slider, &event);
        EXPECT_EQ(slider.HasFocus(), step.hasFocus) << step.reason;
        EXPECT_EQ(enters, step.enters) << step.reason;
        EXPECT_EQ(exits, step.exits) << step.reason;
    }
}

// ---- Storing with a form ------------------------------------------------------------------

TEST(TSliderStorage, PicturesAreStoredOnlyWhileTheyAreTheUsers)
{
    TSlider slider;
    const char *pictures[] = {"ImageHThumb", "ImageHRuler", "ImageVThumb",
                              "ImageVRuler", "ImageVThumbPressed", "ImageHThumbPressed"};
    // A fresh slider has only default pictures, and none of them may be written to the form.
    for (const char *name : pictures)
        EXPECT_FALSE(slider.IsPropertyStored(name)) << name;
    EXPECT_FALSE(slider.IsPropertyStored("UserImages"));
    EXPECT_FALSE(slider.IsPropertyStored("EdgeSize"));
    EXPECT_FALSE(slider.IsPropertyStored("Orientation"));
    EXPECT_FALSE(slider.IsPropertyStored("CurrentlySeeking"));
    // Value is stored even while it is at its default of 0, unlike EdgeSize and Orientation.
    EXPECT_TRUE(slider.IsPropertyStored("Value"));

    slider.SetImageHThumb(Solid(20, 7, kRed));
    EXPECT_TRUE(slider.IsPropertyStored("ImageHThumb"));
    EXPECT_TRUE(slider.IsPropertyStored("UserImages"));
    slider.SetImageHThumb(QImage());
    EXPECT_FALSE(slider.IsPropertyStored("ImageHThumb"));
    // With the last user picture gone the mask is 0 again, and it is left out as well.
    EXPECT_FALSE(slider.IsPropertyStored("UserImages"));

    const QMetaObject &meta = TSlider::staticMetaObject;
    const QMetaProperty userImages = meta.property(meta.indexOfProperty("UserImages"));
    EXPECT_EQ(userImages.metaType().sizeOf(), 1) << "UserImages is one byte";
    EXPECT_FALSE(meta.property(meta.indexOfProperty("CurrentlySeeking")).isStored());
}

TEST(TSliderStorage, SeekBarFormRoundTrip)
{
    // The seek bar's settings: three user pictures, one thumb state, no focus rectangle.
    TSlider designed;
    // The size is not among the stored properties, so the loading side has to set it again itself.
    designed.resize(273, 25);
    const QImage thumb = Solid(20, 7, kRed);
    const QImage ruler = PositionRuler(7, 12, false);
    designed.SetImageHThumb(thumb);
    designed.SetImageHRuler(ruler);
    designed.SetImageHThumbPressed(thumb);
    designed.SetNumThumbStates(1);
    designed.SetOptions({TSlider::soShowPoints, TSlider::soSmooth});
    const auto stored = designed.StoredProperties();

    QList<QByteArray> names;
    for (const auto &entry : stored)
        names.append(entry.first);
    // The order matters too: the range and the increment come before Value, so that Value is
    // limited by the stored range when it is read back, and UserImages comes last. EdgeSize and
    // Orientation are missing because they still have their defaults.
    const QList<QByteArray> expectedNames = {"ImageHThumb", "ImageHRuler", "ImageHThumbPressed",
                                             "NumThumbStates", "Options", "Increment", "MinValue",
                                             "MaxValue", "Value", "UserImages"};
    EXPECT_EQ(names, expectedNames);
    // 0x23 is 0x01 + 0x02 + 0x20: horizontal thumb, horizontal ruler and horizontal pressed thumb.
    EXPECT_EQ(stored.last().second, QVariant::fromValue<quint8>(0x23));

    // Reading the form into a fresh control, sized the way the form says.
    TSlider loaded;
    // The assignments have to stand between BeginLoading and Loaded, and the layout checked below
    // is the one in force after Loaded.
    loaded.BeginLoading();
    loaded.resize(273, 25);
    for (const auto &[name, value] : stored)
        loaded.setProperty(name.constData(), value);
    loaded.Loaded();
    EXPECT_EQ(loaded.UserImages(), 0x23);
    EXPECT_EQ(loaded.ImageHRuler(), ruler);
    EXPECT_EQ(loaded.ThumbControl()->Face(), thumb);
    // NumThumbStates is read after the pictures, so the thumb must end up with the full 20 pixels
    // and not with the half that the default of two states would give.
    EXPECT_EQ(loaded.ThumbControl()->size(), QSize(20, 7));
    EXPECT_EQ(loaded.ComposedRulerSize(), QSize(260, 12));
    EXPECT_EQ(loaded.TravelLength(), 240);
    EXPECT_EQ(loaded.Options(), designed.Options());
    EXPECT_EQ(loaded.ImageVThumb(), TSlider::DefaultImage(TSlider::isVThumb));
}

TEST(TSliderStorage, LoadingWithoutUserPicturesStillLaysOut)
{
    TSlider loaded;
    // The list is partial: properties that it does not name keep the values of a new slider.
    loaded.LoadStoredProperties({{"Orientation", QVariant::fromValue(TSlider::soVertical)},
                                 {"MaxValue", 300}});
    EXPECT_EQ(loaded.Orientation(), TSlider::soVertical);
    EXPECT_EQ(loaded.MaxValue(), 300);
    // The size is still 140 x 40, so a vertical ruler of 40 - 12 = 28 shows that the layout ran
    // again after the orientation was read.
    EXPECT_EQ(loaded.ComposedRulerSize(), QSize(8, 28));
    EXPECT_FALSE(loaded.Loading());
}

}  // namespace
