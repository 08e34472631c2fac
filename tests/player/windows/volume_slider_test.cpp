// TVolumeSlider driven with the mouse, the wheel and the keys.
#include "volume_slider.h"

#include "view_skin.h"
#include "views_test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

// Bases are constructed before members, so WithViewsApp has the QApplication ready when the
// slider, a widget, is built. As a member declared after the slider it would come too late.
class VolumeSliderTest : public ::testing::Test, public WithViewsApp {
protected:
    VolumeSliderTest()
    {
        slider.resize(72, 12);
        slider.SetVolume(50);
    }

    // Takes the first argument of each recorded signal, in the order emitted, so a test can
    // compare values and count in one go.
    QList<int> Emitted(const QSignalSpy &spy)
    {
        QList<int> values;
        for (const QList<QVariant> &call : spy)
            values.append(call.at(0).toInt());
        return values;
    }

    void Wheel(int angle)
    {
        // Angles are in eighths of a degree, 120 to the usual notch, positive for turning up. The
        // pixel delta stays empty, so only the angle can move the volume. sendEvent delivers at
        // once, so the result can be checked right after the call.
        const QPointF at = slider.WedgeRect().center();
        QWheelEvent event(at, slider.mapToGlobal(at), {}, QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &event);
    }

    TVolumeSlider slider;
};

TEST_F(VolumeSliderTest, AClickOnTheWedgeSetsTheVolumeAtThePointer)
{
    const QRect wedge = slider.WedgeRect();
    struct Case {
        int X;
        int Percent;
    };
    // QRect::right() is left + width - 1, so the wedge spans width - 1 steps: in one 41 pixels
    // wide, offset 20 of 40 is 50 percent. The last case clicks the widget's last column, which
    // must also give 100.
    const Case cases[] = {
        {wedge.left(), 0}, {wedge.right(), 100}, {wedge.left() + (wedge.width() - 1) / 2, 50},
        {slider.width() - 1, 100},
    };
    for (const Case &c : cases) {
        // The start has to differ from the target, or the click would change nothing and emit
        // nothing. The spy is created afterwards and sees the click alone.
        slider.SetVolume(c.Percent == 50 ? 10 : 50);
        QSignalSpy changed(&slider, &TVolumeSlider::VolumeChanged);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(c.X, slider.height() / 2));
        EXPECT_EQ(slider.Volume(), c.Percent) << "x " << c.X;
        EXPECT_EQ(Emitted(changed), QList<int>{c.Percent}) << "x " << c.X;
    }
}

TEST_F(VolumeSliderTest, ADragFollowsThePointerAndEmitsOnTheWay)
{
    const QRect wedge = slider.WedgeRect();
    QSignalSpy changed(&slider, &TVolumeSlider::VolumeChanged);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(wedge.left(), 5));
    QTest::mouseMove(&slider, QPoint(wedge.left() + (wedge.width() - 1) / 2, 5));
    // 20 pixels past the wedge's end the volume must stop at 100. The release at the same spot
    // must add no further signal, hence three values for four mouse events.
    QTest::mouseMove(&slider, QPoint(wedge.right() + 20, 5));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(wedge.right() + 20, 5));
    EXPECT_EQ(Emitted(changed), (QList<int>{0, 50, 100}));
}

TEST_F(VolumeSliderTest, KeysAndTheWheelStepTheVolumeWithinItsRange)
{
    struct Case {
        int Start;
        Qt::Key Key;
        int Percent;
    };
    // Arrows step by 5 and the page keys by 20. The last two cases run into the limits: 98 + 5
    // stops at 100 and 2 - 5 at 0.
    const Case cases[] = {
        {50, Qt::Key_Right, 55}, {50, Qt::Key_Up, 55},       {50, Qt::Key_Left, 45},
        {50, Qt::Key_Down, 45},  {50, Qt::Key_PageUp, 70},   {50, Qt::Key_PageDown, 30},
        {50, Qt::Key_Home, 0},   {50, Qt::Key_End, 100},     {98, Qt::Key_Right, 100},
        {2, Qt::Key_Left, 0},
    };
    for (const Case &c : cases) {
        slider.SetVolume(c.Start);
        QSignalSpy changed(&slider, &TVolumeSlider::VolumeChanged);
        QTest::keyClick(&slider, c.Key);
        EXPECT_EQ(slider.Volume(), c.Percent) << c.Start << " key " << c.Key;
        EXPECT_EQ(Emitted(changed), QList<int>{c.Percent}) << c.Start << " key " << c.Key;
    }
    // At a limit a key changes nothing and says nothing.
    slider.SetVolume(100);
    // This spy also serves the wheel part below. Neither the key at the limit nor SetVolume(50)
    // adds to it, so the list at the end holds wheel changes only.
    QSignalSpy changed(&slider, &TVolumeSlider::VolumeChanged);
    QTest::keyClick(&slider, Qt::Key_Up);
    EXPECT_EQ(changed.count(), 0);

    // The wheel: a notch is a step; half notches (touchpads) add up.
    slider.SetVolume(50);
    // From 50, one notch up gives 55 and two down give 45. The first 60 is only kept, and the
    // second completes a notch for 50, so four events emit three values.
    Wheel(120);
    EXPECT_EQ(slider.Volume(), 55);
    Wheel(-240);
    EXPECT_EQ(slider.Volume(), 45);
    Wheel(60);
    EXPECT_EQ(slider.Volume(), 45);
    Wheel(60);
    EXPECT_EQ(slider.Volume(), 50);
    EXPECT_EQ(Emitted(changed), (QList<int>{55, 45, 50}));
}

TEST_F(VolumeSliderTest, TheSpeakerAndTheMKeyMuteAndAVolumeChangeUnmutes)
{
    QSignalSpy muted(&slider, &TVolumeSlider::MuteToggled);
    QSignalSpy changed(&slider, &TVolumeSlider::VolumeChanged);
    // A click on the speaker toggles mute and must leave the volume at 50, without a
    // VolumeChanged.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, slider.SpeakerRect().center());
    EXPECT_TRUE(slider.Muted());
    QTest::keyClick(&slider, Qt::Key_M);
    EXPECT_FALSE(slider.Muted());
    QTest::keyClick(&slider, Qt::Key_M);
    EXPECT_TRUE(slider.Muted());
    EXPECT_EQ(slider.Volume(), 50);
    EXPECT_EQ(changed.count(), 0);
    // Turning the volume up while muted is meant to be heard.
    QTest::keyClick(&slider, Qt::Key_Up);
    EXPECT_FALSE(slider.Muted());
    EXPECT_EQ(slider.Volume(), 55);
    // Three toggles by hand plus the unmuting caused by the Up key. ASSERT stops the test here if
    // the count differs, since at(3) needs a fourth entry.
    ASSERT_EQ(muted.count(), 4);
    EXPECT_EQ(muted.at(0).at(0).toBool(), true);
    EXPECT_EQ(muted.at(1).at(0).toBool(), false);
    EXPECT_EQ(muted.at(2).at(0).toBool(), true);
    EXPECT_EQ(muted.at(3).at(0).toBool(), false);
}

// Out-of-range values are clamped, 150 to 100 and -3 to 0. Unlike the Up key in the test above,
// SetVolume leaves the mute on, so an owner can set volume and mute independently.
TEST_F(VolumeSliderTest, TheOwnersSettersShowTheStateWithoutEmitting)
{
    QSignalSpy muted(&slider, &TVolumeSlider::MuteToggled);
    QSignalSpy changed(&slider, &TVolumeSlider::VolumeChanged);
    slider.SetVolume(80);
    slider.SetMuted(true);
    slider.SetVolume(150);
    EXPECT_EQ(slider.Volume(), 100);
    slider.SetVolume(-3);
    EXPECT_EQ(slider.Volume(), 0);
    EXPECT_TRUE(slider.Muted());
    EXPECT_EQ(muted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(VolumeSliderTest, MutedShowsTheFilledWedgeDimmedAndTheSpeakerCrossedOut)
{
    slider.SetVolume(100);
    const QRect wedge = slider.WedgeRect();
    const int x = wedge.right() - 2; // a tall column of the filled wedge
    const QImage loud = Painted(slider);
    // Only exact colour matches count, so blended edge pixels are left out; more than half the
    // wedge's height must still match. The same column is read again when muted, where the dim
    // colour has to replace the text colour entirely.
    EXPECT_GT(CountInColumn(loud, x, ViewSkin::kText.rgb()), wedge.height() / 2);
    EXPECT_EQ(CountInColumn(loud, x, ViewSkin::kDim.rgb()), 0);

    slider.SetMuted(true);
    const QImage quiet = Painted(slider);
    EXPECT_EQ(CountInColumn(quiet, x, ViewSkin::kText.rgb()), 0);
    EXPECT_GT(CountInColumn(quiet, x, ViewSkin::kDim.rgb()), wedge.height() / 2);
    // The cross reaches the speaker's corners, which the speaker alone leaves black.
    EXPECT_EQ(loud.pixel(0, 1) & 0xffffff, 0u);
    EXPECT_NE(quiet.pixel(0, 1) & 0xffffff, 0u);

    // Half volume: the wedge is lit up to the middle only.
    slider.SetMuted(false);
    // The unmuting has to come first: SetVolume does not lift the mute, and a muted wedge shows
    // none of the text colour looked for below.
    slider.SetVolume(50);
    const QImage half = Painted(slider);
    // Two pixels left of the middle lies just inside the lit half, and two from the right end well
    // outside it.
    EXPECT_GT(CountInColumn(half, wedge.left() + wedge.width() / 2 - 2, ViewSkin::kText.rgb()), 0);
    EXPECT_EQ(CountInColumn(half, wedge.right() - 2, ViewSkin::kText.rgb()), 0);
}

} // namespace
