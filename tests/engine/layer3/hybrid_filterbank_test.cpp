#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"

namespace taramil {
namespace {

using test::DecoderFixture;

const double kPi = std::numbers::pi;

// The standard's window of a block type (the 12-point sine window for type 2).
double StandardWindow(int type, int n) {
    return WindowTable[type][n] *
           (type == 2 ? 2 * std::cos(kPi * (2 * n + 7) / 24) : 2 * std::cos(kPi * (2 * n + 19) / 72));
}

class HybridFilterbankTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(OverlapBuffer, 0, sizeof OverlapBuffer);
        OverlapSelect[0] = OverlapSelect[1] = 0;
    }
    DecoderFixture f;
    FrameDecoder &d = *f.decoder;
    std::mt19937 rng{2024};
    float Random() { return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng); }
};

TEST_F(HybridFilterbankTest, Imdct36MatchesTheDirectTransform) {
    for (int type : {0, 1, 3}) {
        for (int odd : {0, 1}) {
            float x[18], input[18], prev[18], next[18], out[18 * 32];
            for (int k = 0; k < 18; ++k) input[k] = x[k] = Random();
            for (float &p : prev) p = Random();
            Imdct36(x, prev, next, odd ? WindowTableOdd[type] : WindowTable[type], out);
            for (int n = 0; n < 36; ++n) {
                double z = 0;
                for (int k = 0; k < 18; ++k)
                    z += input[k] * std::cos(kPi * (2 * n + 19) * (2 * k + 1) / 72);
                z *= StandardWindow(type, n);
                if (odd && (n & 1)) z = -z;
                const double got = n < 18 ? out[32 * n] - double(prev[n]) : next[n - 18];
                EXPECT_NEAR(got, z, 2e-3) << type << " " << odd << " " << n;
            }
        }
    }
}

TEST_F(HybridFilterbankTest, Imdct12MatchesTheDirectTransform) {
    for (int odd : {0, 1}) {
        float x[18], prev[18], next[18], out[18 * 32];
        for (float &v : x) v = Random();
        for (float &p : prev) p = Random();
        Imdct12(x, prev, next, odd ? WindowTableOdd[2] : WindowTable[2], out);
        double span[36] = {};
        for (int m = 0; m < 3; ++m)
            for (int n = 0; n < 12; ++n) {
                double y = 0;
                for (int k = 0; k < 6; ++k)
                    y += x[3 * k + m] * std::cos(kPi * (2 * n + 7) * (2 * k + 1) / 24);
                y *= std::sin(kPi * (2 * n + 1) / 24);
                if (odd && (n & 1)) y = -y;
                span[6 + 6 * m + n] += y;
            }
        for (int n = 0; n < 18; ++n) {
            EXPECT_NEAR(out[32 * n], prev[n] + span[n], 2e-3) << odd << " " << n;
            EXPECT_NEAR(next[n], span[18 + n], 2e-3) << odd << " " << n;
        }
    }
}

TEST_F(HybridFilterbankTest, SingleLineInSubbandsZeroAndOne) {
    for (int sb : {0, 1}) {
        SetUp();
        float lines[576] = {};
        lines[18 * sb] = 1.0f;
        GranuleInfo gi;
        gi.activeSubbands = 2;
        float samples[18][32];
        d.HybridSynthesis(lines, samples, 0, gi);
        const float *next = OverlapBuffer[0][OverlapSelect[0]];
        for (int n = 0; n < 36; ++n) {
            double expected = std::sin(kPi * (2 * n + 1) / 72) * std::cos(kPi * (2 * n + 19) / 72);
            if (sb == 1 && (n & 1)) expected = -expected;
            const float got = n < 18 ? samples[n][sb] : next[18 * sb + n - 18];
            EXPECT_NEAR(got, expected, 1e-6) << sb << " " << n;
        }
        for (int t = 0; t < 18; ++t) EXPECT_EQ(samples[t][1 - sb], 0.0f);
    }
}

TEST_F(HybridFilterbankTest, ZeroInZeroOut) {
    float lines[576] = {};
    float samples[18][32];
    GranuleInfo gi;
    gi.activeSubbands = 32;
    d.HybridSynthesis(lines, samples, 1, gi);
    for (auto &slot : samples)
        for (float v : slot) EXPECT_EQ(v, 0.0f);
    for (float v : OverlapBuffer[1][OverlapSelect[1]]) EXPECT_EQ(v, 0.0f);
}

TEST_F(HybridFilterbankTest, InactiveSubbandsReleaseTheOverlap) {
    // Previous overlap: 1000 + position; the granule transforms only subbands 0 and 1
    // (active 1, rounded up to the pair), or only the long pair of a mixed block.
    struct Case { int blockType; int mixed; int active; };
    for (const Case c : {Case{0, 0, 1}, Case{2, 1, 2}, Case{2, 0, 1}}) {
        SetUp();
        for (int i = 0; i < 576; ++i) OverlapBuffer[0][0][i] = 1000.0f + float(i);
        std::vector<float> lines(576, 0.0f);
        for (int i = 0; i < 576; ++i) lines[i] = float(i % 7);
        GranuleInfo gi;
        gi.block_type = c.blockType;
        gi.mixed_block_flag = c.mixed;
        gi.activeSubbands = c.active;
        float samples[18][32];
        d.HybridSynthesis(lines.data(), samples, 0, gi);
        EXPECT_EQ(OverlapSelect[0], 1);
        for (int sb = 2; sb < 32; ++sb)
            for (int t = 0; t < 18; ++t) {
                ASSERT_EQ(samples[t][sb], 1000.0f + float(18 * sb + t)) << sb << " " << t;
                ASSERT_EQ(OverlapBuffer[0][1][18 * sb + t], 0.0f);
            }
        for (int t = 6; t < 18; ++t) EXPECT_NE(samples[t][0], 1000.0f + float(t));
    }
}

TEST_F(HybridFilterbankTest, OverlapAlternatesBetweenHalves) {
    float lines[576] = {};
    lines[0] = 1.0f;
    GranuleInfo gi;
    gi.activeSubbands = 1;
    float first[18][32], second[18][32];
    d.HybridSynthesis(lines, first, 0, gi);
    float silent[576] = {};
    d.HybridSynthesis(silent, second, 0, gi);
    // The second granule outputs the first one's second half.
    for (int n = 0; n < 18; ++n) {
        const double expected =
            std::sin(kPi * (2 * (n + 18) + 1) / 72) * std::cos(kPi * (2 * (n + 18) + 19) / 72);
        EXPECT_NEAR(second[n][0], expected, 1e-6) << n;
    }
    EXPECT_EQ(OverlapSelect[0], 0);
    EXPECT_EQ(OverlapSelect[1], 0);  // the other channel is untouched
}

TEST_F(HybridFilterbankTest, AntialiasBoundaries) {
    std::vector<float> base(576);
    for (float &v : base) v = Random();
    struct Case { int blockType; int mixed; int active; int firstChanged; int lastChanged; };
    for (const Case c : {Case{2, 1, 32, 10, 25}, Case{0, 0, 1, -1, -1}, Case{2, 0, 32, -1, -1},
                         Case{0, 0, 32, 10, 565}, Case{1, 0, 3, 10, 43}}) {
        std::vector<float> lines = base;
        GranuleInfo gi;
        gi.block_type = c.blockType;
        gi.mixed_block_flag = c.mixed;
        gi.activeSubbands = c.active;
        d.Antialias(lines.data(), gi);
        int first = -1, last = -1;
        for (int i = 0; i < 576; ++i)
            if (lines[i] != base[i]) {
                if (first < 0) first = i;
                last = i;
            }
        EXPECT_EQ(first, c.firstChanged) << c.blockType << " " << c.active;
        EXPECT_EQ(last, c.lastChanged) << c.blockType << " " << c.active;
    }
    // One butterfly: both outputs from the old values.
    std::vector<float> lines(576, 0.0f);
    lines[17] = 1.0f;
    lines[18] = 2.0f;
    GranuleInfo gi;
    gi.activeSubbands = 2;
    d.Antialias(lines.data(), gi);
    EXPECT_EQ(lines[17], 1.0f * AliasCs[0] - 2.0f * AliasCa[0]);
    EXPECT_EQ(lines[18], 2.0f * AliasCs[0] + 1.0f * AliasCa[0]);
}

}  // namespace
}  // namespace taramil
