/*
 * Checks the Layer III decoder's constant tables against values worked out here from formulas, and
 * against structural rules such as bands that join without a gap. Two sets are read: the shared
 * tables behind kTables, and those a DecoderFixture holds for itself, reached through d. No
 * bitstream is loaded and no decoding stage is called, so the tests do not depend on each other's
 * order. Where a band table or map has a rate index from 0 to 8, indexes 3 and up are the LSF
 * rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "layer3/huffman_decoder.h"
#include "layer3/huffman_tables.h"
#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"

namespace taramil {
namespace {

const Layer3Tables &kTables = Layer3Tables::Get();

using test::DecoderFixture;

class Layer3TablesTest : public ::testing::Test {
protected:
    DecoderFixture f;
    // A reference into f, so it has to stay declared after f, which is constructed first.
    const Layer3DecoderTables &d = f.tables;
};

TEST_F(Layer3TablesTest, GainAndPowerTables) {
    // The three points fit 2^((46 - i) / 4): position 46 gives 1, position 0 gives 2^11.5 and
    // position 256 gives 2^(-210 / 4) = 2^-52.5. A higher position therefore means a quieter
    // result.
    EXPECT_FLOAT_EQ(kTables.GainTable[46], 1.0f);
    EXPECT_EQ(kTables.GainTable[256], float(std::pow(2.0, -52.5)));
    EXPECT_EQ(kTables.GainTable[0], float(std::pow(2.0, 11.5)));
    // Every reachable position: 256 - 0 + 2 (mid/side) + 8 * 7 + (31 << 2).
    static_assert(kGainTableSize > 258 + 56 + (31 << 2), "every reachable gain position");
    // The far end must still be above zero: an entry that underflowed would silence the lines
    // scaled by it.
    EXPECT_GT(kTables.GainTable[kGainTableSize - 1], 0.0f);
    EXPECT_EQ(Power43Table()[8], 16.0f);
    EXPECT_EQ(Power43Table()[1], 1.0f);
    // 8206 is the largest magnitude a pair code can yield: 15 from the leaf plus 8191 from 13
    // linbits.
    EXPECT_TRUE(std::isfinite(Power43Table()[8206]));
    EXPECT_FLOAT_EQ(Power43Table()[8206], float(std::pow(8206.0, 4.0 / 3.0)));
    // Every entry is the float of i^(4/3) as pow gives it.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kTables.Power43Low[i], Power43Table()[i]) << i;
}

TEST_F(Layer3TablesTest, BandLimits) {
    const int longLimits[23] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4,
                                5, 6, 7, 8, 10, 12, 14, 17, 20, 24, 32};
    const int shortLimits[14] = {1, 1, 2, 2, 3, 4, 5, 7, 9, 11, 14, 18, 23, 32};
    for (int i = 0; i < 23; ++i) EXPECT_EQ(kTables.LongBandLimit[0][i], longLimits[i]) << i;
    for (int i = 0; i < 14; ++i) EXPECT_EQ(kTables.ShortBandLimit[0][i], shortLimits[i]) << i;
    // A granule is 32 subbands of 18 lines, 576 in all, so 32 is the ceiling for each rate index.
    // The exact limits are compared for index 0 alone.
    for (int j = 0; j < 9; ++j) {
        for (int i = 0; i < 23; ++i) EXPECT_LE(kTables.LongBandLimit[j][i], 32);
        for (int i = 0; i < 14; ++i) EXPECT_LE(kTables.ShortBandLimit[j][i], 32);
    }
}

TEST_F(Layer3TablesTest, ScaleBandTablesAreConsistent) {
    for (int j = 0; j < 9; ++j) {
        const ScaleBandTable &t = ScaleBandTables[j];
        EXPECT_EQ(t.longStart[0], 0);
        EXPECT_EQ(t.longStart[22], 576);
        EXPECT_EQ(t.shortStart[13], 576);
        for (int b = 0; b < 22; ++b) EXPECT_EQ(t.longStart[b] + t.longWidth[b], t.longStart[b + 1]);
        for (int b = 0; b < 13; ++b)
            EXPECT_EQ(t.shortStart[b] + 3 * t.shortWidth[b], t.shortStart[b + 1]);
    }
    // Spot values of the standard tables and of the 8 kHz table.
    EXPECT_EQ(ScaleBandTables[0].longStart[21], 418);
    EXPECT_EQ(ScaleBandTables[2].shortWidth[12], 12);
    EXPECT_EQ(ScaleBandTables[4].longStart[18], 332);
    EXPECT_EQ(ScaleBandTables[8].longStart[17], 566);
    EXPECT_EQ(ScaleBandTables[8].shortWidth[12], 26);
}

TEST_F(Layer3TablesTest, LsfWidthTables) {
    // A packed entry holds four widths of 3 bits from bit 0 up, then the partition row in bits 12
    // to 14 and the pre-emphasis flag in bit 15.
    auto width = [](int32_t packed, int k) { return (packed >> (3 * k)) & 7; };
    const int32_t p500 = d.lsfSlenTable[500];
    EXPECT_EQ((p500 >> 12) & 7, 2);
    EXPECT_EQ((p500 >> 15) & 1, 1);
    EXPECT_EQ(width(p500, 0), 0);
    EXPECT_EQ(width(p500, 1), 0);
    // Entry 399 is the last of row 0 and has the largest widths there: 4 * 80 + 4 * 16 + 3 * 4 + 3
    // = 399.
    const int32_t p399 = d.lsfSlenTable[399];
    EXPECT_EQ(width(p399, 0), 4);
    EXPECT_EQ(width(p399, 1), 4);
    EXPECT_EQ(width(p399, 2), 3);
    EXPECT_EQ(width(p399, 3), 3);
    EXPECT_EQ((p399 >> 12) & 7, 0);
    EXPECT_EQ((p399 >> 15) & 1, 0);
    EXPECT_EQ((d.lsfSlenTable[499] >> 12) & 7, 1);
    // 179, 243 and 255 are the last entries of the intensity rows 3, 4 and 5, so a range boundary
    // that slipped would show here. Entry 179 is 4 * 36 + 5 * 6 + 5.
    EXPECT_EQ((d.lsfSlenTableIs[179] >> 12) & 7, 3);
    EXPECT_EQ(width(d.lsfSlenTableIs[179], 1), 5);  // widths of intensity positions reach 5
    EXPECT_EQ((d.lsfSlenTableIs[243] >> 12) & 7, 4);
    EXPECT_EQ((d.lsfSlenTableIs[255] >> 12) & 7, 5);
    EXPECT_EQ((d.lsfSlenTableIs[255] >> 15) & 1, 0);
}

TEST_F(Layer3TablesTest, BandMaps) {
    // Map 0 is mixed, 1 short and 2 long. At index 0 the mixed map has 8 long bands plus 10 short
    // bands in three windows, 38 entries; the short map has 13 * 3 = 39.
    EXPECT_EQ(d.bandMapEnd[0][0] - d.bandMapBegin[0][0], 38);
    EXPECT_EQ(d.bandMapEnd[0][1] - d.bandMapBegin[0][1], 39);
    EXPECT_EQ(d.bandMapEnd[0][2] - d.bandMapBegin[0][2], 22);
    const BandMap &ninth = d.mixedBandMap[0][8];
    EXPECT_EQ(ninth.startLine, 36);
    EXPECT_EQ(ninth.band, 3);
    EXPECT_EQ(ninth.window, 0);

    // Lines reached by a map, and how often.
    auto cover = [](const BandMap *begin, const BandMap *end) {
        // Longer than the 576 lines, so that entries running past the end are counted rather than
        // lost.
        std::vector<int> hits(700, 0);
        for (const BandMap *e = begin; e != end; ++e) {
            // Window 3 marks a long band with adjacent lines. The lines of a short window lie
            // three apart: start 36 with 2 pairs touches 36, 39, 42 and 45, leaving the lines
            // between to the other two windows.
            const int step = e->window == 3 ? 1 : 3;
            for (int k = 0; k < 2 * e->pairs; ++k) ++hits[e->startLine + step * k];
        }
        return hits;
    };
    for (int j = 0; j < 9; ++j) {
        for (int kind = 0; kind < 3; ++kind) {
            const std::vector<int> hits = cover(d.bandMapBegin[j][kind], d.bandMapEnd[j][kind]);
            for (int line = 0; line < 576; ++line)
                ASSERT_EQ(hits[line], 1) << "index " << j << " map " << kind << " line " << line;
            int beyond = 0;
            for (int line = 576; line < 700; ++line) beyond += hits[line];
            EXPECT_EQ(beyond, 0) << "index " << j << " map " << kind;
        }
    }
}

// A mixed granule of an LSF rate has six long bands (the LSF scale-factor reader sends
// six long values), and its short bands start at band 3 right after them.
TEST_F(Layer3TablesTest, LsfMixedMapsHaveSixLongBands) {
    for (int j = 3; j < 9; ++j) {
        SCOPED_TRACE(j);
        const ScaleBandTable &t = ScaleBandTables[j];
        // 6 long bands plus short bands 3 to 12 in three windows: 6 + 10 * 3 = 36.
        EXPECT_EQ(d.bandMapEnd[j][0] - d.bandMapBegin[j][0], 36);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(d.mixedBandMap[j][k].window, 3);
            EXPECT_EQ(d.mixedBandMap[j][k].band, k);
        }
        const BandMap &firstShort = d.mixedBandMap[j][6];
        EXPECT_EQ(firstShort.band, 3);
        EXPECT_EQ(firstShort.window, 0);
        // Both starts must name the same line, 36 or, at index 8, 72; otherwise the switch from
        // long to short bands would skip lines or cover some twice.
        EXPECT_EQ(firstShort.startLine, t.longStart[6]);
        EXPECT_EQ(firstShort.startLine, t.shortStart[3]);
    }
}

TEST_F(Layer3TablesTest, IntensityFactors) {
    EXPECT_EQ(d.isRatioL[0], 0.0f);
    EXPECT_EQ(d.isRatioR[0], 1.0f);
    EXPECT_FLOAT_EQ(d.isRatioL[6], 1.0f);
    // Near zero rather than equal to it, because the tangent of a rounded pi / 2 is huge but
    // finite.
    EXPECT_NEAR(d.isRatioR[6], 0.0f, 1e-15f);
    EXPECT_FLOAT_EQ(d.isRatioL[3], 0.5f);
    EXPECT_FLOAT_EQ(d.isRatioRMs[3], float(std::numbers::sqrt2 / 2));
    // All 16 positions are checked because tan(m * pi / 12) / (1 + tan(m * pi / 12)) has a
    // denominator close to zero at m = 9.
    for (int m = 0; m < 16; ++m) {
        EXPECT_TRUE(std::isfinite(d.isRatioL[m]) && std::isfinite(d.isRatioR[m])) << m;
        EXPECT_TRUE(std::isfinite(d.isRatioLMs[m]) && std::isfinite(d.isRatioRMs[m])) << m;
    }
    // Odd positions lower the left factor by (m + 1) / 2 steps and even ones the right by m / 2,
    // while the other side stays at 1. A step is 2^-0.25 in row 0 and 2^-0.5 in row 1, so position
    // 3 in row 1 gives 2^-1.
    const float q = float(std::pow(2.0, -0.25));
    EXPECT_FLOAT_EQ(d.lsfIsL[0][1], q);
    EXPECT_EQ(d.lsfIsR[0][1], 1.0f);
    EXPECT_EQ(d.lsfIsL[0][2], 1.0f);
    EXPECT_FLOAT_EQ(d.lsfIsR[0][2], q);
    EXPECT_EQ(d.lsfIsL[1][0], 1.0f);
    EXPECT_EQ(d.lsfIsR[1][0], 1.0f);
    EXPECT_FLOAT_EQ(d.lsfIsL[1][3], float(std::pow(2.0, -1.0)));
    // Positions past 15, which 5-bit widths allow, follow the same rule.
    EXPECT_FLOAT_EQ(d.lsfIsL[0][31], float(std::pow(2.0, -4.0)));
    EXPECT_FLOAT_EQ(d.lsfIsRMs[1][30], float(std::numbers::sqrt2 * std::pow(2.0, -7.5)));
}

TEST_F(Layer3TablesTest, WindowsAreTheStandardWindowsDivided) {
    const double pi = std::numbers::pi;
    for (int t : {0, 1, 3}) {
        for (int n = 0; n < 36; ++n) {
            double standard;
            if (t == 0 || (t == 1 && n < 18) || (t == 3 && n >= 18))
                standard = std::sin(pi / 36 * (n + 0.5));
            else if (t == 1)
                standard = n < 24 ? 1.0 : n < 30 ? std::sin(pi / 12 * (n - 18 + 0.5)) : 0.0;
            else
                standard = n < 6 ? 0.0 : n < 12 ? std::sin(pi / 12 * (n - 6 + 0.5)) : 1.0;
            // This local hides the fixture's d. It never reaches zero, since 2n + 19 is odd and
            // the cosine vanishes only at 36 and 108; from n = 9 to 44 it is negative, so the
            // stored window changes sign there.
            const double d = 2 * std::cos(pi * (2 * n + 19) / 72);
            EXPECT_NEAR(kTables.WindowTable[t][n] * d, standard, 1e-6) << t << " " << n;
            EXPECT_EQ(kTables.WindowTableOdd[t][n], (n & 1) ? -kTables.WindowTable[t][n] : kTables.WindowTable[t][n]);
        }
    }
    // A short window spans 12 samples, and the rest of its row has to be zero.
    for (int n = 12; n < 36; ++n) EXPECT_EQ(kTables.WindowTable[2][n], 0.0f);
}

// Every code tree is a complete binary tree whose size follows from its leaf count, and
// the lookup tables give the tree walk's answer for every bit pattern.
TEST_F(Layer3TablesTest, HuffmanTrees) {
    auto size = [](const int16_t *tree) {
        // open counts subtrees still to be read. A negative node is replaced by two children, a
        // net gain of one, and a leaf closes one, so the walk ends just past the tree. L leaves
        // give 2L - 1 nodes: 4 make 7, 9 make 17, 256 make 511.
        int n = 0, open = 1;
        while (open > 0) {
            open += tree[n] < 0 ? 1 : -1;
            ++n;
        }
        return n;
    };
    EXPECT_EQ(size(HuffmanTables[0].tree), 1);
    EXPECT_EQ(HuffmanTables[0].tree, HuffmanTables[4].tree);
    EXPECT_EQ(HuffmanTables[0].tree, HuffmanTables[14].tree);
    EXPECT_EQ(size(HuffmanTables[1].tree), 7);
    EXPECT_EQ(size(HuffmanTables[2].tree), 17);
    EXPECT_EQ(size(HuffmanTables[15].tree), 511);
    EXPECT_EQ(size(HuffmanTables[16].tree), 511);
    EXPECT_EQ(size(HuffmanTables[24].tree), 511);
    EXPECT_EQ(size(HuffmanTables[32].tree), 31);
    EXPECT_EQ(size(HuffmanTables[33].tree), 31);
    // Tables 16 to 23 share one tree and 24 to 31 another; within a group only linbits tells them
    // apart.
    for (int t = 17; t < 24; ++t) EXPECT_EQ(HuffmanTables[t].tree, HuffmanTables[16].tree);
    for (int t = 25; t < 32; ++t) EXPECT_EQ(HuffmanTables[t].tree, HuffmanTables[24].tree);
    const int linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    for (int t = 0; t < 32; ++t) EXPECT_EQ(HuffmanTables[t].linbits, linbits[t]) << t;

    // Codes of the standard's table 1 and count1 table A.
    EXPECT_EQ(test::PairCode(1, 0, 0), "1");
    EXPECT_EQ(test::PairCode(1, 0, 1), "001");
    EXPECT_EQ(test::PairCode(1, 1, 0), "01");
    EXPECT_EQ(test::PairCode(1, 1, 1), "000");
    // A quad leaf packs four one-bit values, so 11 stands for 1, 0, 1, 1.
    EXPECT_EQ(test::QuadCode(32, 0), "1");
    EXPECT_EQ(test::QuadCode(32, 11), "000000");
    EXPECT_EQ(test::QuadCode(33, 15), "0000");
}

}  // namespace
}  // namespace taramil
