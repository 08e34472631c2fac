/*
 * Checks how a slider thumb sizes itself from its face picture, which part of that picture it
 * paints, and how it passes mouse input to its handlers. The sizing tests use a bare thumb and
 * read its properties, while the painting tests put it on a coloured host, grab the host and
 * compare single pixels. A face holds its states side by side, so the state count sets both the
 * thumb's width and the part shown.
 */
#include "slider_thumb.h"

#include <gtest/gtest.h>

#include "slider_test_support.h"

using namespace slider_test;

namespace {

// A thumb on a blue host window, so that transparent pixels show blue.
struct ThumbOnHost {
    QWidget host;
    // Owned by host through Qt's parent link, so it is never deleted here.
    TSliderThumb *thumb;

    ThumbOnHost()
    {
        host.resize(60, 30);
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kBlue));
        host.setPalette(palette);
        // Created before host.show(), which then shows the child too; a child added to a visible
        // parent stays hidden until shown itself.
        thumb = new TSliderThumb(&host);
        thumb->move(4, 3);
        host.show();
    }
    // Takes thumb coordinates and reads the host's picture, so a point past the thumb's edge gives
    // the host's colour. The alpha bits are forced on to match the qRgb constants.
    QRgb Shown(int x, int y) { return Grab(host).pixel(thumb->x() + x, thumb->y() + y) | 0xFF000000u; }
};

TEST(TSliderThumb, StartsEmptyWithOliveKeyAndTwoStates)
{
    TSliderThumb thumb;
    EXPECT_TRUE(thumb.Face().isNull());
    // Spelled out instead of using kOlive, which follows kSliderKeyColor and would hide a changed
    // default.
    EXPECT_EQ(thumb.KeyColor(), QColor(128, 128, 0));
    EXPECT_FALSE(thumb.Pressed());
    EXPECT_EQ(thumb.StateCount(), 2);
    EXPECT_EQ(thumb.focusPolicy(), Qt::NoFocus);
}

TEST(TSliderThumb, SizeIsOneStateOfTheFace)
{
    struct Case {
        int faceWidth, faceHeight, states;
        QSize size;
    };
    const Case cases[] = {
        {20, 8, 2, {10, 8}},
        {20, 8, 1, {20, 8}},
        {34, 9, 2, {17, 9}},
        {21, 7, 2, {10, 7}},  // integer division
    };
    for (const Case &c : cases) {
        TSliderThumb thumb;
        thumb.move(5, 7);
        thumb.SetStateCount(c.states);
        thumb.LoadFace(Solid(c.faceWidth, c.faceHeight, kRed));
        EXPECT_EQ(thumb.size(), c.size) << c.faceWidth << " / " << c.states;
        EXPECT_EQ(thumb.pos(), QPoint(5, 7)) << "left and top are kept";
    }
}

TEST(TSliderThumb, StateCountRefitsAndRefusesOutOfRange)
{
    TSliderThumb thumb;
    thumb.LoadFace(Solid(20, 8, kRed));
    // One state differs from the default of two, so a refused count that fell back to the default
    // would show as width 10, not 20.
    thumb.SetStateCount(1);
    EXPECT_EQ(thumb.width(), 20);
    for (int refused : {0, 3, -1}) {
        thumb.SetStateCount(refused);
        EXPECT_EQ(thumb.StateCount(), 1);
        EXPECT_EQ(thumb.width(), 20);
    }
    thumb.SetStateCount(2);
    EXPECT_EQ(thumb.width(), 10);
}

TEST(TSliderThumb, TwoStatesShowLeftHalfIdleAndRightHalfPressed)
{
    ThumbOnHost t;
    t.thumb->LoadFace(TwoHalves(20, 8, kRed, kGreen));
    EXPECT_EQ(t.Shown(0, 0), kRed);
    EXPECT_EQ(t.Shown(9, 7), kRed);
    // Column 10 is the first past the 20 / 2 = 10 pixel thumb, at host column 4 + 10 = 14.
    EXPECT_EQ(t.Shown(10, 0), kBlue) << "the thumb is one state wide";
    t.thumb->SetPressed(true);
    EXPECT_EQ(t.Shown(0, 0), kGreen);
    EXPECT_EQ(t.Shown(9, 7), kGreen);
}

TEST(TSliderThumb, OneStateShowsTheWholeFaceEitherWay)
{
    ThumbOnHost t;
    t.thumb->SetStateCount(1);
    t.thumb->LoadFace(TwoHalves(20, 8, kRed, kGreen));
    for (bool pressed : {false, true}) {
        t.thumb->SetPressed(pressed);
        EXPECT_EQ(t.Shown(0, 0), kRed);
        EXPECT_EQ(t.Shown(19, 0), kGreen);
    }
}

TEST(TSliderThumb, KeyColourPixelsShowWhatIsBeneath)
{
    ThumbOnHost t;
    QImage face = Solid(20, 8, kRed);
    // Lies in the left half, the one painted while the thumb is not pressed.
    face.setPixel(1, 1, kOlive);
    t.thumb->LoadFace(face);
    EXPECT_EQ(t.Shown(1, 1), kBlue);
    EXPECT_EQ(t.Shown(2, 1), kRed);
    t.thumb->SetKeyColor(QColor());  // no colour: nothing is transparent
    EXPECT_EQ(t.Shown(1, 1), kOlive);
}

TEST(TSliderThumb, HandsItsMouseEventsOnInThumbPixels)
{
    ThumbOnHost t;
    t.thumb->LoadFace(Solid(20, 8, kRed));
    std::vector<std::string> seen;
    t.thumb->OnMouseDown = [&](QObject *sender, Qt::MouseButton button, Qt::MouseButtons,
                               Qt::KeyboardModifiers, int x, int y) {
        EXPECT_EQ(sender, t.thumb);
        seen.push_back("down " + std::to_string(int(button)) + " " + std::to_string(x) + "," +
                       std::to_string(y));
    };
    t.thumb->OnMouseMove = [&](QObject *, Qt::MouseButtons buttons, Qt::KeyboardModifiers, int x,
                               int y) {
        seen.push_back("move " + std::to_string(int(buttons)) + " " + std::to_string(x) + "," +
                       std::to_string(y));
    };
    t.thumb->OnMouseUp = [&](QObject *, Qt::MouseButton button, Qt::MouseButtons, Qt::KeyboardModifiers,
                             int x, int y) {
        seen.push_back("up " + std::to_string(int(button)) + " " + std::to_string(x) + "," +
                       std::to_string(y));
    };
    QTest::mousePress(t.thumb, Qt::LeftButton, {}, QPoint(3, 2));
    // The move reports button 1 as held because the press came first.
    QTest::mouseMove(t.thumb, QPoint(8, 4));
    QTest::mouseRelease(t.thumb, Qt::LeftButton, {}, QPoint(8, 4));
    // Positions count from the thumb's own corner: with the thumb at (4, 3), host coordinates
    // would give 7,5 for the press.
    const std::vector<std::string> expected = {"down 1 3,2", "move 1 8,4", "up 1 8,4"};
    EXPECT_EQ(seen, expected);
}

}  // namespace
