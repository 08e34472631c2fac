#include "ruler_composer.h"

#include <gtest/gtest.h>

#include "slider_test_support.h"

using namespace slider_test;

namespace {

// The piece plan laid out as a map: for each composed position, the picture position it
// copies, or -1 where no piece reaches. Also checks that pieces do not overlap.
std::vector<int> SourceMap(const std::vector<TRulerPiece> &pieces, int composedLength)
{
    std::vector<int> map(std::max(composedLength, 0), -1);
    for (const TRulerPiece &piece : pieces) {
        for (int i = 0; i < piece.length; ++i) {
            const int at = piece.dest + i;
            if (at >= int(map.size()))
                continue;  // the first piece of a too-short ruler is clipped
            EXPECT_EQ(map[at], -1) << "overlap at " << at;
            map[at] = piece.source + i;
        }
    }
    return map;
}

TEST(PlanRulerPieces, SeekBarCase)
{
    // A 273-pixel control: 260 pixels of ruler from a 7-pixel picture with 2-pixel caps.
    // M = 3, L = 256: 86 pieces, remainder 1.
    const auto pieces = PlanRulerPieces(260, 7, 2);
    ASSERT_EQ(pieces.size(), 86u);
    EXPECT_EQ(pieces.front(), (TRulerPiece{0, 0, 5}));
    EXPECT_EQ(pieces[1], (TRulerPiece{5, 2, 3}));
    EXPECT_EQ(pieces[84], (TRulerPiece{254, 2, 3}));
    EXPECT_EQ(pieces.back(), (TRulerPiece{257, 4, 3}));

    const std::vector<int> map = SourceMap(pieces, 260);
    for (int at = 0; at < 260; ++at) {
        int expected;
        if (at < 5)
            expected = at;                 // leading cap and the first middle
        else if (at >= 257)
            expected = at - 253;           // last middle pixel, then the trailing cap
        else
            expected = 2 + (at - 2) % 3;   // the middle, repeated
        EXPECT_EQ(map[at], expected) << at;
    }
}

struct PlanCase {
    const char *name;
    int composed, source, edge;
    std::vector<TRulerPiece> pieces;
};

class PlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanCases, Pieces)
{
    const PlanCase &c = GetParam();
    const auto pieces = PlanRulerPieces(c.composed, c.source, c.edge);
    EXPECT_EQ(pieces, c.pieces);
    SourceMap(pieces, c.composed);
    for (const TRulerPiece &piece : pieces) {
        EXPECT_GE(piece.source, 0);
        EXPECT_LE(piece.source + piece.length, c.source) << "reads beyond the picture";
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlanRulerPieces, PlanCases,
    ::testing::Values(
        // T = SL: two pieces, the last one the trailing cap alone.
        PlanCase{"SameLengthAsPicture", 7, 7, 2, {{0, 0, 5}, {5, 5, 2}}},
        PlanCase{"OneMiddleMore", 10, 7, 2, {{0, 0, 5}, {5, 2, 3}, {8, 5, 2}}},
        // Shorter than the picture: only the first piece, no trailing cap.
        PlanCase{"ShorterThanPicture", 6, 10, 2, {{0, 0, 8}}},
        PlanCase{"EdgeZeroTilesWholePicture", 7, 3, 0, {{0, 0, 3}, {3, 0, 3}, {6, 2, 1}}},
        // Pictures not longer than twice the edge: the caps narrow to leave a middle.
        PlanCase{"PictureEqualsTwoEdges", 8, 4, 2, {{0, 0, 3}, {3, 1, 2}, {5, 1, 2}, {7, 3, 1}}},
        PlanCase{"PictureShorterThanEdges", 5, 3, 2, {{0, 0, 2}, {2, 1, 1}, {3, 1, 1}, {4, 2, 1}}},
        PlanCase{"OnePixelPicture", 3, 1, 2, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}},
        PlanCase{"NegativeEdgeCountsAsZero", 4, 2, -3, {{0, 0, 2}, {2, 0, 2}}},
        PlanCase{"EmptyPicture", 10, 0, 2, {}},
        PlanCase{"NoLength", 0, 7, 2, {}},
        PlanCase{"NegativeLength", -5, 7, 2, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ComposeRuler, CopiesPicturePixelsHorizontallyAndVertically)
{
    for (bool vertical : {false, true}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const QImage picture = PositionRuler(7, 12, vertical);
        const QImage composed = ComposeRuler(picture, 260, 2, vertical);
        ASSERT_EQ(composed.size(), vertical ? QSize(12, 260) : QSize(260, 12));
        const std::vector<int> map = SourceMap(PlanRulerPieces(260, 7, 2), 260);
        for (int at = 0; at < 260; ++at) {
            for (int across : {0, 11}) {
                const QRgb pixel = vertical ? composed.pixel(across, at) : composed.pixel(at, across);
                ASSERT_EQ(PositionOf(pixel, 7), map[at]) << at;
            }
        }
    }
}

TEST(ComposeRuler, SameLengthGivesThePictureBack)
{
    const QImage picture = PositionRuler(7, 4, false);
    EXPECT_EQ(ComposeRuler(picture, 7, 2, false), picture);
}

TEST(ComposeRuler, UncoveredPixelsAreKeyColoured)
{
    // 9 of a 10-pixel picture: the first piece covers 8, the ninth pixel stays olive.
    const QImage composed = ComposeRuler(PositionRuler(10, 3, false), 9, 2, false);
    ASSERT_EQ(composed.width(), 9);
    EXPECT_EQ(PositionOf(composed.pixel(7, 1), 10), 7);
    EXPECT_EQ(composed.pixel(8, 1) | 0xFF000000u, kOlive);
}

TEST(ComposeRuler, DegenerateInputsGiveEmptyImages)
{
    EXPECT_EQ(ComposeRuler(PositionRuler(7, 4, false), 0, 2, false).width(), 0);
    EXPECT_EQ(ComposeRuler(PositionRuler(7, 4, false), -3, 2, false).width(), 0);
    EXPECT_EQ(ComposeRuler(QImage(), 100, 2, false).width(), 0);
}

}  // namespace
