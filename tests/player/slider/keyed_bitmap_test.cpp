/*
 * Paints small pictures with DrawKeyedBitmap onto a solid blue canvas and reads single pixels
 * back, so a pixel that is still blue was either left out by the key colour or lies outside the
 * picture. DrawOnBlue ends the painter before it hands the canvas over, and At reads the result.
 * The tests go from the key rules at natural size to scaling, source rectangles and a null
 * picture.
 */
#include "keyed_bitmap.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "slider_test_support.h"

using namespace slider_test;

namespace {

// Draws onto a blue 12 x 12 canvas and returns it.
QImage DrawOnBlue(const std::function<void(QPainter &)> &draw)
{
    QImage canvas = Solid(12, 12, kBlue);
    QPainter painter(&canvas);
    draw(painter);
    painter.end();
    return canvas;
}

QRgb At(const QImage &image, int x, int y)
{
    // The alpha bits are forced on so that only red, green and blue are compared.
    return image.pixel(x, y) | 0xFF000000u;
}

// 3 x 3: red, with olive at the top-left corner and green at the bottom-left.
QImage Marked()
{
    QImage image = Solid(3, 3, kRed);
    image.setPixel(0, 0, kOlive);
    image.setPixel(0, 2, kGreen);
    return image;
}

struct KeyCase {
    const char *name;
    TKeyColor key;
    QRgb atOlive;  // what shows where the picture is olive
    QRgb atRed;    // ... red
    QRgb atGreen;  // ... green
};

class KeyRules : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRules, KeyPixelsLeaveTheDestination)
{
    // Drawn at (4, 5), the olive pixel (0, 0) lands on (4, 5) and the green pixel (0, 2) on (4,
    // 7); x = 7 is the first column past the three drawn.
    const KeyCase &c = GetParam();
    const QImage out = DrawOnBlue([&](QPainter &p) { DrawKeyedBitmap(p, 4, 5, Marked(), c.key); });
    EXPECT_EQ(At(out, 4, 5), c.atOlive);
    EXPECT_EQ(At(out, 5, 5), c.atRed);
    EXPECT_EQ(At(out, 4, 7), c.atGreen);
    EXPECT_EQ(At(out, 7, 5), kBlue) << "nothing drawn beyond the picture";
}

// A blue entry marks the colour that the key removes. The default key is the picture's own
// bottom-left pixel, which is green in Marked.
INSTANTIATE_TEST_SUITE_P(
    DrawKeyedBitmap, KeyRules,
    ::testing::Values(
        KeyCase{"Olive", TKeyColor::FromRgb(kOlive), kBlue, kRed, kGreen},
        KeyCase{"Red", TKeyColor(Qt::red), kOlive, kBlue, kGreen},
        KeyCase{"NoColourCopiesEverything", TKeyColor::None(), kOlive, kRed, kGreen},
        KeyCase{"InvalidQColorIsNoColour", TKeyColor(QColor()), kOlive, kRed, kGreen},
        KeyCase{"DefaultTakesBottomLeftPixel", TKeyColor::Default(), kOlive, kRed, kBlue}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DrawKeyedBitmap, ScalesToTheDestinationSizeKeepingTheMask)
{
    // 2 x 2 picture drawn 6 x 4: each pixel becomes a 3 x 2 block.
    QImage picture = Solid(2, 2, kRed);
    picture.setPixel(1, 0, kOlive);
    const QImage out = DrawOnBlue([&](QPainter &p) {
        DrawKeyedBitmap(p, 1, 1, 6, 4, QRect(), picture, TKeyColor::FromRgb(kOlive));
    });
    for (int y = 1; y < 5; ++y) {
        for (int x = 1; x < 7; ++x) {
            // The olive pixel (1, 0) becomes the block x 4 to 6, y 1 to 2, since 1 + 1 * 3 = 4.
            const bool keyBlock = x >= 4 && y < 3;
            EXPECT_EQ(At(out, x, y), keyBlock ? kBlue : kRed) << x << "," << y;
        }
    }
    EXPECT_EQ(At(out, 7, 1), kBlue);
    EXPECT_EQ(At(out, 1, 5), kBlue);
}

TEST(DrawKeyedBitmap, ScalesWithNoColourToo)
{
    const QImage out = DrawOnBlue([&](QPainter &p) {
        DrawKeyedBitmap(p, 0, 0, 4, 4, QRect(), Solid(1, 1, kOlive), TKeyColor::None());
    });
    EXPECT_EQ(At(out, 3, 3), kOlive);
    EXPECT_EQ(At(out, 4, 4), kBlue);
}

TEST(DrawKeyedBitmap, SourceRectangleSelectsPartAndIsClipped)
{
    const QImage picture = TwoHalves(4, 2, kRed, kGreen);
    struct Case {
        QRect source;
        int width, height;  // destination size given (0 = source size)
        int drawnWidth;
        QRgb colour;
    };
    const Case cases[] = {
        {QRect(2, 0, 2, 2), 0, 0, 2, kGreen},   // right half at its own size
        {QRect(0, 0, 2, 2), 0, 5, 2, kRed},     // one side missing: source size
        {QRect(2, 0, 9, 2), 0, 0, 2, kGreen},   // clipped to the picture
        {QRect(), 0, 0, 4, kRed},               // empty: the whole picture
        {QRect(1, 1, 0, 1), 0, 0, 4, kRed},     // zero width counts as empty
    };
    for (const Case &c : cases) {
        const QImage out = DrawOnBlue([&](QPainter &p) {
            DrawKeyedBitmap(p, 0, 0, c.width, c.height, c.source, picture,
                            TKeyColor::FromRgb(kOlive));
        });
        EXPECT_EQ(At(out, 0, 0), c.colour) << c.source.x() << "," << c.source.width();
        // Only "not blue" can be asked here, because the whole picture starts red and ends green.
        EXPECT_NE(At(out, c.drawnWidth - 1, 1), kBlue);
        EXPECT_EQ(At(out, c.drawnWidth, 0), kBlue);
        EXPECT_EQ(At(out, 0, 2), kBlue);
    }
}

TEST(DrawKeyedBitmap, NullPictureDrawsNothing)
{
    // A null picture has no bottom-left pixel for the default key to be taken from, so the call
    // must leave the whole canvas as it was.
    const QImage out = DrawOnBlue([&](QPainter &p) {
        DrawKeyedBitmap(p, 0, 0, QImage(), TKeyColor::Default());
    });
    EXPECT_EQ(out, Solid(12, 12, kBlue));
}

}  // namespace
