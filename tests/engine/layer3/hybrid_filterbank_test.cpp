/*
 * Checks the hybrid filterbank of Layer III from the inside out. The single 36-point and 12-point
 * transforms are compared with cosine sums computed in double, within a tolerance. The four-lane
 * transforms and the whole HybridSynthesis are then compared bit for bit with those single
 * transforms, and Antialias with a plain butterfly loop. Other tests follow the state kept between
 * granules: HybridSynthesis reads the overlap half named by select, writes the other half and
 * flips select, so a test that needs a known start has to reset or fill the overlap first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "layer3/hybrid_filterbank.h"
#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"

namespace taramil {
namespace {

const Layer3Tables &kTables = Layer3Tables::Get();


const double kPi = std::numbers::pi;

// The standard's window of a block type (the 12-point sine window for type 2).
double StandardWindow(int type, int n) {
    // The table holds the window already divided by a cosine factor, so multiplying by that factor
    // gives the plain window back. The factor is never zero: 2n+19 and 2n+7 are odd, while a zero
    // needs an odd multiple of 36 or 12.
    return kTables.WindowTable[type][n] *
           (type == 2 ? 2 * std::cos(kPi * (2 * n + 7) / 24) : 2 * std::cos(kPi * (2 * n + 19) / 72));
}

class HybridFilterbankTest : public ::testing::Test {
protected:
    // Tests with several cases also call this between cases, to drop the overlap and the select
    // value left by the case before.
    void SetUp() override {
        overlap[0] = ChannelOverlap{};
        overlap[1] = ChannelOverlap{};
    }
    ChannelOverlap overlap[2];
    // The fixed seed gives each test the same numbers on every run, so a failure can be repeated.
    std::mt19937 rng{2024};
    float Random() { return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng); }
};

TEST_F(HybridFilterbankTest, Imdct36MatchesTheDirectTransform) {
    for (int type : {0, 1, 3}) {
        for (int odd : {0, 1}) {
            float x[18], input[18], prev[18], next[18], out[18 * 32];
            // The direct sum reads input, so it doesn't depend on what the transform leaves in x.
            for (int k = 0; k < 18; ++k) input[k] = x[k] = Random();
            for (float &p : prev) p = Random();
            Imdct36(x, prev, next, odd ? kTables.WindowTableOdd[type] : kTables.WindowTable[type], out);
            for (int n = 0; n < 36; ++n) {
                double z = 0;
                for (int k = 0; k < 18; ++k)
                    z += input[k] * std::cos(kPi * (2 * n + 19) * (2 * k + 1) / 72);
                z *= StandardWindow(type, n);
                // Odd subbands have every second time sample negated. The odd window table carries
                // that sign, and 18 is even, so n keeps its parity across the split into out and
                // next.
                if (odd && (n & 1)) z = -z;
                // The first 18 results come out with prev already added, one every 32 floats, so
                // prev is taken off again. The last 18 are stored in next without any addition.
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
        Imdct12(x, prev, next, odd ? kTables.WindowTableOdd[2] : kTables.WindowTable[2], out);
        // The three short windows lie in the 36-sample span at offsets 6, 12 and 18 and overlap by
        // half. Samples 0 to 5 and 30 to 35 stay zero, so out begins with six samples of pure prev
        // and next ends with six zeros.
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
        // Without this reset the second half left by subband 0 would sound in the run for subband
        // 1 and break the check for exact zeros below.
        SetUp();
        float lines[576] = {};
        lines[18 * sb] = 1.0f;
        GranuleInfo gi;
        gi.activeSubbands = 2;
        float samples[18][32];
        HybridSynthesis(lines, overlap[0], samples, gi);
        // After the call select names the half just written, which is the overlap for the next
        // granule, with 18 values per subband.
        const float *next = overlap[0].half[overlap[0].select];
        for (int n = 0; n < 36; ++n) {
            double expected = std::sin(kPi * (2 * n + 1) / 72) * std::cos(kPi * (2 * n + 19) / 72);
            if (sb == 1 && (n & 1)) expected = -expected;
            const float got = n < 18 ? samples[n][sb] : next[18 * sb + n - 18];
            EXPECT_NEAR(got, expected, 1e-6) << sb << " " << n;
        }
        // The other subband must be exactly zero: alias reduction is a separate step, so nothing
        // may leak across the boundary here.
        for (int t = 0; t < 18; ++t) EXPECT_EQ(samples[t][1 - sb], 0.0f);
    }
}

TEST_F(HybridFilterbankTest, ZeroInZeroOut) {
    float lines[576] = {};
    float samples[18][32];
    GranuleInfo gi;
    gi.activeSubbands = 32;
    HybridSynthesis(lines, overlap[1], samples, gi);
    for (auto &slot : samples)
        for (float v : slot) EXPECT_EQ(v, 0.0f);
    for (float v : overlap[1].half[overlap[1].select]) EXPECT_EQ(v, 0.0f);
}

TEST_F(HybridFilterbankTest, InactiveSubbandsReleaseTheOverlap) {
    // Previous overlap: 1000 + position; the granule transforms only subbands 0 and 1
    // (active 1, rounded up to the pair), or only the long pair of a mixed block.
    struct Case { int blockType; int mixed; int active; };
    for (const Case c : {Case{0, 0, 1}, Case{2, 1, 2}, Case{2, 0, 1}}) {
        SetUp();
        for (int i = 0; i < 576; ++i) overlap[0].half[0][i] = 1000.0f + float(i);
        std::vector<float> lines(576, 0.0f);
        // The lines above the active subbands are nonzero too, which shows that they are ignored.
        for (int i = 0; i < 576; ++i) lines[i] = float(i % 7);
        GranuleInfo gi;
        gi.block_type = c.blockType;
        gi.mixed_block_flag = c.mixed;
        gi.activeSubbands = c.active;
        float samples[18][32];
        HybridSynthesis(lines.data(), overlap[0], samples, gi);
        EXPECT_EQ(overlap[0].select, 1);
        for (int sb = 2; sb < 32; ++sb)
            for (int t = 0; t < 18; ++t) {
                // An exact comparison, because the old overlap has to pass through unaltered:
                // subband 2 starts at 1036.
                ASSERT_EQ(samples[t][sb], 1000.0f + float(18 * sb + t)) << sb << " " << t;
                ASSERT_EQ(overlap[0].half[1][18 * sb + t], 0.0f);
            }
        // Starts at 6 because a pure short block adds nothing to its first six samples, which stay
        // equal to the old overlap.
        for (int t = 6; t < 18; ++t) EXPECT_NE(samples[t][0], 1000.0f + float(t));
    }
}

TEST_F(HybridFilterbankTest, OverlapAlternatesBetweenHalves) {
    float lines[576] = {};
    lines[0] = 1.0f;
    GranuleInfo gi;
    gi.activeSubbands = 1;
    float first[18][32], second[18][32];
    HybridSynthesis(lines, overlap[0], first, gi);
    float silent[576] = {};
    // With silent input the output is the stored overlap alone. This call reads half 1 and writes
    // half 0, which brings select back to 0.
    HybridSynthesis(silent, overlap[0], second, gi);
    // The second granule outputs the first one's second half.
    for (int n = 0; n < 18; ++n) {
        const double expected =
            std::sin(kPi * (2 * (n + 18) + 1) / 72) * std::cos(kPi * (2 * (n + 18) + 19) / 72);
        EXPECT_NEAR(second[n][0], expected, 1e-6) << n;
    }
    EXPECT_EQ(overlap[0].select, 0);
    EXPECT_EQ(overlap[1].select, 0);  // the other channel is untouched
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
        Antialias(lines.data(), gi);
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
    Antialias(lines.data(), gi);
    EXPECT_EQ(lines[17], 1.0f * kTables.AliasCs[0] - 2.0f * kTables.AliasCa[0]);
    EXPECT_EQ(lines[18], 2.0f * kTables.AliasCs[0] + 1.0f * kTables.AliasCa[0]);
}

// The four-lane transforms, the vector butterflies and the grouped filterbank give the
// same bits as the one-subband forms they stand for.
TEST_F(HybridFilterbankTest, FourSubbandsAtOnceMatchOneAtATime) {
    for (int round = 0; round < 200; ++round) {
        float lines[72], prev[72], lanesNext[72], singleNext[72];
        // Zeroed because the whole arrays are compared: only columns 0 to 3 should be written, and
        // a stray write to another column shows up as a difference.
        float lanesOut[18 * 32] = {}, singleOut[18 * 32] = {};
        // Every seventh round shrinks the lines but not the overlap, so the additions also meet
        // operands of very different size. As 7 and 4 share no factor, all block types get such
        // rounds.
        for (float &v : lines) v = Random() * float(round % 7 == 0 ? 1e-3 : 1.0);
        for (float &v : prev) v = Random();
        const int type = round % 4;
        if (type == 2) {
            Imdct12Four(lines, prev, lanesNext, lanesOut);
            for (int i = 0; i < 4; ++i)
                Imdct12(lines + 18 * i, prev + 18 * i, singleNext + 18 * i,
                        (i & 1) ? kTables.WindowTableOdd[2] : kTables.WindowTable[2], singleOut + i);
        } else {
            // The single transforms work from a copy, so both forms start from the same lines even
            // if the first call changes its input.
            float copy[72];
            std::memcpy(copy, lines, sizeof lines);
            Imdct36Four(lines, prev, lanesNext, type, lanesOut);
            for (int i = 0; i < 4; ++i)
                Imdct36(copy + 18 * i, prev + 18 * i, singleNext + 18 * i,
                        (i & 1) ? kTables.WindowTableOdd[type] : kTables.WindowTable[type], singleOut + i);
        }
        ASSERT_EQ(std::memcmp(lanesNext, singleNext, sizeof lanesNext), 0) << round;
        ASSERT_EQ(std::memcmp(lanesOut, singleOut, sizeof lanesOut), 0) << round;
    }
}

TEST_F(HybridFilterbankTest, AntialiasMatchesTheButterflies) {
    for (int round = 0; round < 50; ++round) {
        std::vector<float> lines(576), expected(576);
        for (float &v : lines) v = Random();
        expected = lines;
        GranuleInfo gi;
        gi.block_type = round % 4;
        // A remainder of 2 by 8 is also 2 by 4, so the flag is set only on short blocks, and on
        // every other one of them.
        gi.mixed_block_flag = round % 8 == 2;
        gi.activeSubbands = 1 + round % 32;
        const int boundaries = gi.block_type == 2 ? gi.mixed_block_flag : gi.activeSubbands - 1;
        for (int k = 1; k <= boundaries; ++k)
            for (int j = 0; j < 8; ++j) {
                // Both values are read before either is written, since each output needs the old
                // value of the other.
                const float a = expected[size_t(18 * k - 1 - j)], b = expected[size_t(18 * k + j)];
                expected[size_t(18 * k - 1 - j)] = a * kTables.AliasCs[j] - b * kTables.AliasCa[j];
                expected[size_t(18 * k + j)] = b * kTables.AliasCs[j] + a * kTables.AliasCa[j];
            }
        Antialias(lines.data(), gi);
        ASSERT_EQ(std::memcmp(lines.data(), expected.data(), 576 * sizeof(float)), 0) << round;
    }
}

TEST_F(HybridFilterbankTest, GroupedFilterbankMatchesSubbandBySubband) {
    for (int round = 0; round < 100; ++round) {
        GranuleInfo gi;
        gi.block_type = round % 4;
        gi.mixed_block_flag = gi.block_type == 2 && round % 3 == 0;
        // 7 and 32 share no factor, so any 32 rounds in a row go through every count from 1 to 32.
        gi.activeSubbands = 1 + (round * 7) % 32;
        std::vector<float> lines(576), copy(576), prevOverlap(576);
        for (float &v : lines) v = Random();
        for (float &v : prevOverlap) v = Random();
        copy = lines;

        // Subband by subband, as the transforms are defined.
        float expected[18][32];
        std::vector<float> expectedNext(576);
        int sb = 0;
        // Transforms subband s alone into column s of expected; the transforms' stride of 32
        // matches the row length.
        auto one = [&](int s, int type) {
            const float *w = (s & 1) ? kTables.WindowTableOdd[type] : kTables.WindowTable[type];
            if (type == 2)
                Imdct12(&copy[size_t(18 * s)], &prevOverlap[size_t(18 * s)],
                        &expectedNext[size_t(18 * s)], w, &expected[0][s]);
            else
                Imdct36(&copy[size_t(18 * s)], &prevOverlap[size_t(18 * s)],
                        &expectedNext[size_t(18 * s)], w, &expected[0][s]);
        };
        // The first two subbands of a mixed block use the normal long window, whatever the block
        // type says.
        if (gi.mixed_block_flag) {
            one(0, 0);
            one(1, 0);
            sb = 2;
        }
        // Subbands are transformed in pairs, so an odd count is rounded up: with 11 active,
        // subbands 10 and 11 are both done. The count is at most 32, so sb + 1 stays within 31.
        for (; sb < gi.activeSubbands; sb += 2) {
            one(sb, gi.block_type);
            one(sb + 1, gi.block_type);
        }
        // The remaining subbands output the old overlap and leave zeros for the next granule. This
        // also fills the rest of both arrays, which the comparison below needs.
        for (; sb < 32; ++sb)
            for (int n = 0; n < 18; ++n) {
                expected[n][sb] = prevOverlap[size_t(18 * sb + n)];
                expectedNext[size_t(18 * sb + n)] = 0.0f;
            }

        std::memcpy(overlap[1].half[0], prevOverlap.data(), 576 * sizeof(float));
        // The previous round left select at 1, so it is set back to make half 0 the input. Half 1
        // still holds that round's result, so inactive subbands pass only if their zeros are
        // really written.
        overlap[1].select = 0;
        float samples[18][32];
        HybridSynthesis(lines.data(), overlap[1], samples, gi);
        // Comparing bytes is stricter than comparing floats: it also tells 0.0 from -0.0.
        ASSERT_EQ(std::memcmp(samples, expected, sizeof samples), 0) << round;
        ASSERT_EQ(std::memcmp(overlap[1].half[1], expectedNext.data(), 576 * sizeof(float)), 0)
            << round;
    }
}

}  // namespace
}  // namespace taramil
