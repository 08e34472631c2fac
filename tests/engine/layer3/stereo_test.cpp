#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"

namespace taramil {
namespace {

using test::DecoderFixture;

class IntensityStereoTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 576; ++i) {
            left[i] = float(i + 1);
            right[i] = 0.0f;
        }
    }
    void Apply(const GranuleInfo &gi, int ms, int lsf, int index = 0) {
        f.ApplyIntensityStereo(left, right, scf, gi, index, ms, lsf);
    }
    // Band b of a long block at index 0.
    static int LongLine(int b, int k = 0) { return ScaleBandTables[0].longStart[b] + k; }

    DecoderFixture f;
    const Layer3DecoderTables &d = f.tables;
    float left[576], right[576];
    int32_t scf[kScaleFactorCount] = {};
};

TEST_F(IntensityStereoTest, Mpeg1Positions) {
    GranuleInfo gi;
    gi.maxBandLong = 10;
    for (int b = 0; b < 22; ++b) scf[b] = 7;
    scf[10] = 0;  // l = 0, r = 1
    scf[11] = 6;  // l = 1, r ~ 0
    scf[12] = 3;  // l = r = 1/2
    scf[9] = 0;   // below maxBandLong: untouched
    Apply(gi, 0, 0);
    const int a = LongLine(10, 1), b = LongLine(11, 2), c = LongLine(12), e = LongLine(13);
    EXPECT_EQ(left[a], 0.0f);
    EXPECT_EQ(right[a], float(a + 1));
    EXPECT_FLOAT_EQ(left[b], float(b + 1));
    EXPECT_NEAR(right[b], 0.0f, 1e-12f);
    EXPECT_FLOAT_EQ(left[c], float(c + 1) * 0.5f);
    EXPECT_FLOAT_EQ(right[c], float(c + 1) * 0.5f);
    EXPECT_EQ(left[e], float(e + 1));  // position 7: channel 0 and 1 keep their values
    EXPECT_EQ(right[e], 0.0f);
    EXPECT_EQ(left[LongLine(9)], float(LongLine(9) + 1));
    EXPECT_EQ(right[LongLine(9)], 0.0f);
}

TEST_F(IntensityStereoTest, Band21TakesBand20sPosition) {
    GranuleInfo gi;
    gi.maxBandLong = 21;
    scf[20] = 0;
    scf[21] = 3;  // never read: band 21 has no position of its own
    Apply(gi, 0, 0);
    EXPECT_EQ(left[LongLine(21, 5)], 0.0f);
    EXPECT_EQ(right[LongLine(21, 5)], float(LongLine(21, 5) + 1));
    EXPECT_EQ(left[LongLine(20)], float(LongLine(20) + 1));  // band 20 is below maxBandLong

    SetUp();
    gi.maxBandLong = 22;
    Apply(gi, 0, 0);
    EXPECT_EQ(left[575], 576.0f);
    EXPECT_EQ(right[575], 0.0f);
}

TEST_F(IntensityStereoTest, MidSideFactorsCarrySqrt2) {
    GranuleInfo gi;
    gi.maxBandLong = 21;
    scf[20] = 3;
    Apply(gi, 1, 0);
    const int i = LongLine(21);
    EXPECT_FLOAT_EQ(left[i], float(i + 1) * d.isRatioLMs[3]);
    EXPECT_FLOAT_EQ(d.isRatioLMs[3], float(std::sqrt(0.5)));
}

// LSF intensity at 22.05 kHz. Every line starts as channel 0 = line + 1, channel 1 = 0;
// a row names a line and the factors its two channels must then carry: (1, 0) is a line
// left alone, (1, 1) position 0.
class LsfIntensityTest : public IntensityStereoTest {
protected:
    struct Line {
        int line;
        float l, r;
        const char *what;
    };
    static constexpr int kIndex = 3;
    const ScaleBandTable &t = ScaleBandTables[kIndex];
    static float Q(int n) { return float(std::pow(2.0, -0.25 * n)); }  // intensity_scale 0
    int Long(int b, int k = 0) const { return t.longStart[b] + k; }
    int Short(int b, int w, int k = 0) const { return t.shortStart[b] + w + 3 * k; }
    void Expect(const std::vector<Line> &rows) {
        for (const Line &row : rows) {
            SCOPED_TRACE(row.what);
            const float v = float(row.line + 1);
            EXPECT_FLOAT_EQ(left[row.line], v * row.l);
            EXPECT_FLOAT_EQ(right[row.line], v * row.r);
        }
    }
    // Every slot holds the illegal position of its width; the tests set the others.
    void FillIllegal(std::initializer_list<std::pair<int, int>> widthRuns) {
        int n = 0;
        for (const auto &[count, width] : widthRuns)
            for (int i = 0; i < count; ++i) scf[n++] = (1 << width) - 1;
        while (n < kScaleFactorCount) scf[n++] = 0;
    }
};

// scalefac_compress 20: intensity_scale 0, widths 0, 1, 4 for bands 0-6, 7-13, 14-20.
TEST_F(LsfIntensityTest, LongBlockPositionsAndIllegalOnes) {
    GranuleInfo gi;
    gi.scalefac_compress = 20;
    gi.maxBandLong = 5;
    FillIllegal({{7, 0}, {7, 1}, {7, 4}});
    scf[7] = 0;
    scf[14] = 7;
    scf[16] = 2;
    scf[17] = 0;
    scf[18] = 8;
    scf[20] = 12;
    Apply(gi, 0, 1, kIndex);
    Expect({
        {Long(4), 1, 0, "band 4 is below the first band without values in channel 1"},
        {Long(5), 1, 0, "width 0: position 0 is the illegal one"},
        {Long(6, 5), 1, 0, "width 0 again"},
        {Long(7), 1, 1, "position 0 of width 1: both channels take channel 0's value"},
        {Long(8), 1, 0, "position 1 is illegal for width 1"},
        {Long(14, 3), Q(4), 1, "position 7 is a legal one for width 4"},
        {Long(15), 1, 0, "position 15 is illegal for width 4"},
        {Long(16), 1, Q(1), "even position: right channel scaled"},
        {Long(17), 1, 1, "position 0 of width 4"},
        {Long(18), 1, Q(4), "position 8"},
        {Long(20), 1, Q(6), "position 12"},
        {575, 1, Q(6), "band 21 takes band 20's position"},
    });

    // Under mid/side the factors carry sqrt(2) against the mid scaling of channel 0; an
    // illegal position leaves the mid/side result alone.
    SetUp();
    Apply(gi, 1, 1, kIndex);
    const float root2 = float(std::sqrt(2.0));
    Expect({{Long(7), root2, root2, "position 0"}, {Long(8), 1, 0, "illegal"}});

    // intensity_scale 1 steps by 2^(-1/2).
    SetUp();
    gi.scalefac_compress = 21;
    Apply(gi, 0, 1, kIndex);
    Expect({{Long(14), Q(8), 1, "position 7, intensity_scale 1"}});
}

// Band 21 has no position of its own; what it gets depends on where channel 1's values
// end and on band 20's position.
TEST_F(LsfIntensityTest, Band21TakeOver) {
    struct Case {
        int maxBandLong;
        int band20;
        float l, r;
        const char *what;
    };
    const Case cases[] = {
        {20, 12, 1, Q(6), "band 20 intensity coded: its position"},
        {20, 15, 1, 0, "band 20 at its illegal position: band 21 is left alone too"},
        {21, 12, 1, 1, "band 20 holds channel 1 values: band 21 at position 0"},
        {22, 12, 1, 0, "band 21 holds channel 1 values: not intensity coded"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        GranuleInfo gi;
        gi.scalefac_compress = 20;
        gi.maxBandLong = c.maxBandLong;
        FillIllegal({{7, 0}, {7, 1}, {7, 4}});
        scf[20] = c.band20;
        scf[21] = 9;  // not a position: band 21 never reads its own slot
        Apply(gi, 0, 1, kIndex);
        Expect({{Long(21, 7), c.l, c.r, "band 21"}});
    }
}

// scalefac_compress 20 with short blocks: widths 0, 1, 4 for bands 0-3, 4-7, 8-11 (slots
// 3 * band + window).
TEST_F(LsfIntensityTest, ShortBlocksPerWindow) {
    GranuleInfo gi;
    gi.block_type = 2;
    gi.scalefac_compress = 20;
    gi.maxBand[0] = 2;
    gi.maxBand[1] = 9;
    gi.maxBand[2] = 12;
    FillIllegal({{12, 0}, {12, 1}, {12, 4}});
    scf[3 * 4 + 0] = 0;
    scf[3 * 11 + 0] = 9;
    scf[3 * 10 + 1] = 3;
    scf[3 * 11 + 2] = 2;
    Apply(gi, 0, 1, kIndex);
    Expect({
        {Short(1, 0), 1, 0, "window 0, band 1: below its boundary"},
        {Short(2, 0, 3), 1, 0, "window 0, band 2: width 0, illegal"},
        {Short(4, 0, 1), 1, 1, "window 0, band 4: position 0"},
        {Short(5, 0), 1, 0, "window 0, band 5: illegal"},
        {Short(11, 0), Q(5), 1, "window 0, band 11: position 9"},
        {Short(12, 0, 17), Q(5), 1, "window 0, band 12 takes band 11's position"},
        {Short(8, 1), 1, 0, "window 1, band 8: below its boundary"},
        {Short(9, 1), 1, 0, "window 1, band 9: illegal"},
        {Short(10, 1), Q(2), 1, "window 1, band 10: position 3"},
        {Short(12, 1), 1, 0, "window 1, band 12 takes band 11's illegal position"},
        {Short(11, 2), 1, 0, "window 2, band 11: below its boundary"},
        {Short(12, 2, 4), 1, 1, "window 2, band 12 after coded values: position 0"},
    });

    // Values of channel 1 in band 12 keep the band out of intensity coding.
    SetUp();
    gi.maxBand[0] = gi.maxBand[1] = gi.maxBand[2] = 13;
    Apply(gi, 0, 1, kIndex);
    Expect({{Short(12, 0), 1, 0, "window 0"}, {Short(12, 2, 5), 1, 0, "window 2"}});
}

// Mixed blocks at an LSF rate: long bands 0-5 cover lines 0-35, short bands 3-11 follow.
// scalefac_compress 164: widths 2, 1, 4 for long bands 0-5 (slots 0-5), short bands 3-7
// (slots 6-20) and short bands 8-11 (slots 21-32).
TEST_F(LsfIntensityTest, MixedBlocks) {
    GranuleInfo gi;
    gi.block_type = 2;
    gi.mixed_block_flag = 1;
    gi.scalefac_compress = 164;
    gi.maxBandLong = 2;
    gi.maxBand[0] = gi.maxBand[1] = gi.maxBand[2] = 3;
    FillIllegal({{6, 2}, {15, 1}, {12, 4}});
    auto slot = [](int b, int w) { return 6 + 3 * (b - 3) + w; };
    scf[2] = 0;
    scf[5] = 1;
    scf[slot(3, 0)] = 0;
    scf[slot(8, 2)] = 5;
    scf[slot(11, 0)] = 4;
    Apply(gi, 0, 1, kIndex);
    Expect({
        {Long(1), 1, 0, "long band 1: below the boundary"},
        {Long(2), 1, 1, "long band 2: position 0"},
        {Long(3), 1, 0, "long band 3: illegal"},
        {Long(5, 5), Q(1), 1, "long band 5: position 1"},
        {Short(3, 0), 1, 1, "short band 3, window 0: position 0"},
        {Short(3, 1), 1, 0, "short band 3, window 1: illegal"},
        {Short(8, 2, 2), Q(3), 1, "short band 8, window 2: position 5"},
        {Short(11, 0), 1, Q(2), "short band 11, window 0: position 4"},
        {Short(12, 0), 1, Q(2), "short band 12 takes it over"},
    });

    // A window with values above band 3 keeps the long bands out of intensity coding.
    SetUp();
    gi.maxBand[1] = 5;
    Apply(gi, 0, 1, kIndex);
    Expect({{Long(2), 1, 0, "long band 2"}, {Short(3, 0), 1, 1, "window 0 still coded"}});
}

TEST_F(IntensityStereoTest, ShortBlocksByWindow) {
    GranuleInfo gi;
    gi.block_type = 2;
    gi.maxBand[0] = 12;
    gi.maxBand[1] = 13;
    gi.maxBand[2] = 0;
    for (int i = 0; i < kScaleFactorCount; ++i) scf[i] = 0;
    Apply(gi, 0, 0);
    const ScaleBandTable &t = ScaleBandTables[0];
    // Window 2 is processed from band 0; window 0 only in band 12 (which takes band 11's
    // position); window 1 not at all, as channel 1 holds values in its band 12.
    EXPECT_EQ(left[2], 0.0f);
    EXPECT_EQ(right[2], 3.0f);
    EXPECT_EQ(left[t.shortStart[11]], float(t.shortStart[11] + 1));
    EXPECT_EQ(left[t.shortStart[12]], 0.0f);
    EXPECT_EQ(left[t.shortStart[12] + 3], 0.0f);
    EXPECT_EQ(left[t.shortStart[12] + 1], float(t.shortStart[12] + 2));
    EXPECT_EQ(right[t.shortStart[12] + 1], 0.0f);
    EXPECT_EQ(left[t.shortStart[11] + 1], float(t.shortStart[11] + 2));
}

TEST_F(IntensityStereoTest, MixedBlocks) {
    GranuleInfo gi;
    gi.block_type = 2;
    gi.mixed_block_flag = 1;
    gi.maxBandLong = 2;
    gi.maxBand[0] = gi.maxBand[1] = gi.maxBand[2] = 3;
    for (int i = 0; i < kScaleFactorCount; ++i) scf[i] = 0;
    Apply(gi, 0, 0);
    // Long bands from maxBandLong to 7 are processed when no window reaches past band 3.
    EXPECT_EQ(left[LongLine(1)], float(LongLine(1) + 1));
    EXPECT_EQ(left[LongLine(2)], 0.0f);
    EXPECT_EQ(left[LongLine(7, 5)], 0.0f);
    EXPECT_EQ(left[36], 0.0f);  // short band 3, window 0

    // Window 1 with maxBand 5: the long bands are left alone.
    SetUp();
    gi.maxBand[1] = 5;
    Apply(gi, 0, 0);
    EXPECT_EQ(left[LongLine(2)], float(LongLine(2) + 1));
    EXPECT_EQ(left[36], 0.0f);
    EXPECT_EQ(left[37], 38.0f);  // window 1, band 3: below its maxBand
}

}  // namespace
}  // namespace taramil
