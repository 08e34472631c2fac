#include <gtest/gtest.h>

#include <cmath>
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

TEST_F(IntensityStereoTest, LsfPositions) {
    GranuleInfo gi;
    gi.maxBandLong = 0;
    gi.scalefac_compress = 2 * 10;  // intensity_scale 0
    for (int b = 0; b < 22; ++b) scf[b] = 7;
    scf[0] = 1;   // l = 2^(-1/4), r = 1
    scf[1] = 2;   // l = 1, r = 2^(-1/4)
    scf[2] = 31;  // the last position of a 5-bit width
    scf[3] = 16;
    Apply(gi, 0, 1, 3);
    const float q = float(std::pow(2.0, -0.25));
    const ScaleBandTable &t = ScaleBandTables[3];
    EXPECT_FLOAT_EQ(left[0], 1.0f * q);
    EXPECT_EQ(right[0], 1.0f);
    const int l1 = t.longStart[1];
    EXPECT_EQ(left[l1], float(l1 + 1));
    EXPECT_FLOAT_EQ(right[l1], float(l1 + 1) * q);
    const int l2 = t.longStart[2];
    EXPECT_FLOAT_EQ(left[l2], float(l2 + 1) * d.lsfIsL[0][31]);
    EXPECT_FLOAT_EQ(d.lsfIsL[0][31], float(std::pow(2.0, -4.0)));
    const int l3 = t.longStart[3];
    EXPECT_FLOAT_EQ(right[l3], float(l3 + 1) * float(std::pow(2.0, -2.0)));
    const int l4 = t.longStart[4];
    EXPECT_EQ(left[l4], float(l4 + 1));  // position 7 untouched in LSF too
    EXPECT_EQ(right[l4], 0.0f);

    // intensity_scale 1 halves per step.
    SetUp();
    gi.scalefac_compress = 21;
    Apply(gi, 0, 1, 3);
    EXPECT_FLOAT_EQ(left[0], float(std::sqrt(0.5)));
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
    // Window 2 is processed from band 0; windows 0 and 1 only in band 12 (which always
    // takes band 11's position).
    EXPECT_EQ(left[2], 0.0f);
    EXPECT_EQ(right[2], 3.0f);
    EXPECT_EQ(left[t.shortStart[11]], float(t.shortStart[11] + 1));
    EXPECT_EQ(left[t.shortStart[12]], 0.0f);
    EXPECT_EQ(left[t.shortStart[12] + 1], 0.0f);
    EXPECT_EQ(left[t.shortStart[12] + 3], 0.0f);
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
