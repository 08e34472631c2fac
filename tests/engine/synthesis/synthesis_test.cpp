// The polyphase synthesis against the textbook filterbank (a 1024-value shift register,
// the matrixing cosines and the window, in double precision), and its volume, equaliser,
// channel layout and sample conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "synthesis/synth_tables.h"
#include "synthesis/synthesizer.h"

namespace taramil {
namespace {

// The full synthesis window D[0..511] rebuilt from the stored prototype.
std::vector<double> FullWindow() {
    std::vector<double> d(512);
    // The stored integers cover only D[0..256], with the sign of every odd run of 64 reversed.
    // Entry 70 holds -228 and 70 / 64 is 1, so d[70] becomes +228 / 65536; entry 256 lies in run 4
    // and keeps its sign.
    for (int j = 0; j <= 256; ++j)
        d[j] = SynthWindowIntegers[j] * ((j / 64) % 2 ? -1.0 : 1.0) / 65536.0;
    // The upper half mirrors the lower one, so this loop must follow the first. The mirror negates
    // except at multiples of 64: d[257] is -d[255], but d[320] is d[192].
    for (int i = 257; i < 512; ++i) {
        const int j = 512 - i;
        d[i] = (j % 64 == 0) ? d[j] : -d[j];
    }
    return d;
}

// One channel of the standard's synthesis: shift V by 64, matrix, window, sum.
class ReferenceSynthesis {
public:
    ReferenceSynthesis() : d_(FullWindow()), v_(1024, 0.0) {}

    // Returns the 32 reconstructed samples (full scale +-1.0).
    std::vector<double> Slot(const float *s) {
        // Runs from the top down so that each value is read before it is overwritten; an upward
        // loop would spread the newest 64 values through the whole register.
        for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * s[k];
            v_[i] = sum;
        }
        std::vector<double> u(512);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                // Each pair of 64-value blocks in V gives the first 32 values of the one and the
                // last 32 of the other. For i = 1, u[64..95] comes from v[128..159] and u[96..127]
                // from v[224..255]; the last index read is 896 + 96 + 31 = 1023.
                u[64 * i + j] = v_[128 * i + j];
                u[64 * i + 32 + j] = v_[128 * i + 96 + j];
            }
        std::vector<double> out(32, 0.0);
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 16; ++i) out[j] += u[j + 32 * i] * d_[j + 32 * i];
        return out;
    }

private:
    std::vector<double> d_;
    std::vector<double> v_;
};

// Takes a sum already scaled to 16-bit units. The limits are tested before the cast, so a value
// beyond the range of int32_t never reaches it; 32767.5 clips to 32767 and -0.9 truncates to 0.
int32_t ExpectedSample(double y) {
    if (y > 32767.0) return 32767;
    if (y < -32768.0) return -32768;
    return int32_t(std::trunc(y));
}

// Reads one sample of interleaved stereo, four bytes a frame: n = 3 on channel 1 is bytes 14 and
// 15. The memcpy avoids any alignment demand on the byte buffer.
int16_t Sample(const uint8_t *out, int n, int channel) {
    int16_t s;
    std::memcpy(&s, out + 4 * n + 2 * channel, 2);
    return s;
}

// Every test gets its own fixture, and so its own synthesizer and history. A test that compares
// two runs has to call ClearHistory between them, or the second starts with the tail of the first.
class SynthesisTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto &row : gains_)
            for (float &g : row) g = 1.0f;
    }
    // The equaliser on with the current gains, or off.
    void Equalizer(bool on) {
        equalizerOn_ = on;
        synth_.SetEqualizer(on ? gains_ : nullptr);
    }
    void SetGain(int channel, int band, float gain) {
        gains_[channel][band] = gain;
        // Hands the table over again after the change. While the equaliser is off this passes
        // null, and the new gain waits in gains_ until Equalizer(true).
        Equalizer(equalizerOn_);
    }

    // Random subband blocks with the energy of real music: loud low bands, quiet high.
    std::vector<std::vector<float>> Blocks(int slots, unsigned seed, float level = 0.5f) {
        // The same seed and level give the same blocks again, which lets a test rebuild its input
        // after a run.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<std::vector<float>> blocks(slots, std::vector<float>(32));
        // The integer division k / 4 lowers the level in steps of four bands: at level 0.5, bands
        // 0 to 3 reach 0.5, bands 4 to 7 reach 0.25 and bands 28 to 31 reach 0.0625.
        for (auto &b : blocks)
            for (int k = 0; k < 32; ++k) b[k] = dist(rng) * level / float(1 + k / 4);
        return blocks;
    }

    // Runs two-channel synthesis over the blocks (channel 1 gets its own blocks) and
    // returns the 16-bit stereo output.
    std::vector<uint8_t> RunStereo(std::vector<std::vector<float>> left,
                                   std::vector<std::vector<float>> right) {
        // The blocks are taken by value because the synthesis may scale them in place when the
        // equaliser is on; the caller's blocks stay fit for another run. A slot is 32 frames of 4
        // bytes, and right needs at least as many blocks as left.
        std::vector<uint8_t> pcm(left.size() * 128, 0);
        for (size_t i = 0; i < left.size(); ++i) {
            synth_.SynthFullStereo16(left[i].data(), 0, pcm.data() + 128 * i);
            synth_.SynthFullStereo16(right[i].data(), 1, pcm.data() + 128 * i);
        }
        return pcm;
    }

    Synthesizer synth_;
    // Indexed by channel, then by subband.
    float gains_[2][32];
    bool equalizerOn_ = false;
};

TEST_F(SynthesisTest, WindowPrototypeHasTheStandardsValues) {
    // These are the stored integers, before FullWindow applies its signs, so entry 125 is 2087
    // here although D[125] is negative.
    const struct { int j; int32_t e; } cases[] = {
        {0, 0}, {1, -1}, {63, -208}, {69, -228}, {70, -228},
        {86, 2}, {125, 2087}, {180, -9966}, {256, 75038}};
    for (auto c : cases) EXPECT_EQ(SynthWindowIntegers[c.j], c.e) << "E[" << c.j << "]";
}

TEST_F(SynthesisTest, WindowTableMatchesItsClosedForm) {
    float w[kSynthWindowSize];
    for (int32_t f : {32768, 16384, -32768, 12345}) {
        BuildSynthWindow(w, f);
        const std::vector<double> d = FullWindow();
        for (int r = 0; r <= 16; ++r)
            for (int q = 0; q < 16; ++q) {
                // Row r holds the 16 coefficients d[r], d[r + 32] and so on, and then the same 16
                // again, so any 16 neighbouring values within a row include each coefficient once.
                // The product is formed in double and rounded once, which allows an exact
                // comparison.
                const float want = float(-double(f) * d[32 * q + r]);
                ASSERT_EQ(w[32 * r + q], want) << "F " << f << " r " << r << " q " << q;
                ASSERT_EQ(w[32 * r + q + 16], want);
            }
    }
    // At unity every coefficient is exactly half its integer.
    BuildSynthWindow(w, 32768);
    EXPECT_EQ(w[8], -37519.0f);  // D[256] = 75038 / 65536
    EXPECT_EQ(w[32 * 1 + 0], 0.5f);  // D[1] = -1 / 65536
}

TEST_F(SynthesisTest, Dct32IsTheUnnormalisedCosineTransform) {
    auto blocks = Blocks(20, 7, 1.0f);
    for (auto &s : blocks) {
        float out0[16 * 17], out1[16 * 16];
        Dct32(out0, out1, s.data());
        for (int k = 0; k < 32; ++k) {
            double x = 0.0;
            for (int n = 0; n < 32; ++n)
                x += s[n] * std::cos((2 * n + 1) * k * std::numbers::pi / 64);
            // The outputs lie 16 floats apart, X0 to X16 backwards in out0 and X16 to X31 forwards
            // in out1: X0 is out0[256], X17 is out1[16] and X31 is out1[240].
            const float got = k <= 16 ? out0[16 * (16 - k)] : out1[16 * (k - 16)];
            EXPECT_NEAR(got, x, 2e-5) << "X" << k;
        }
        // X16 belongs to both halves and must be the same value in each.
        EXPECT_EQ(out0[0], out1[0]);
    }
}

TEST_F(SynthesisTest, SilenceInSilenceOut) {
    std::vector<std::vector<float>> zeros(40, std::vector<float>(32, 0.0f));
    auto pcm = RunStereo(zeros, zeros);
    for (uint8_t b : pcm) ASSERT_EQ(b, 0);
}

TEST_F(SynthesisTest, MatchesTheStandardFilterbankWithinOneUnit) {
    // Two channels with different signals over more slots than the ring holds, at two
    // levels (the loud one saturates now and then).
    for (float level : {0.3f, 2.0f}) {
        // The second level starts with new reference filters whose registers are zero, so the
        // synthesizer's history must be empty too.
        synth_.ClearHistory();
        auto left = Blocks(200, 11, level);
        auto right = Blocks(200, 12, level);
        ReferenceSynthesis refL, refR;
        auto pcm = RunStereo(left, right);
        int maxDiff = 0, exact = 0;
        for (size_t i = 0; i < left.size(); ++i) {
            auto yl = refL.Slot(left[i].data());
            auto yr = refR.Slot(right[i].data());
            for (int n = 0; n < 32; ++n) {
                // Float and double sums can fall on either side of an integer, and truncation
                // turns that into a difference of one: 99.9999 gives 99 and 100.0001 gives 100.
                const int dl = std::abs(Sample(pcm.data() + 128 * i, n, 0) - ExpectedSample(32768.0 * yl[n]));
                const int dr = std::abs(Sample(pcm.data() + 128 * i, n, 1) - ExpectedSample(32768.0 * yr[n]));
                maxDiff = std::max({maxDiff, dl, dr});
                exact += (dl == 0) + (dr == 0);
            }
        }
        EXPECT_LE(maxDiff, 1) << "level " << level;
        // Of 200 * 64 = 12800 samples, more than 11520 must agree exactly, so a steady offset of
        // one unit would fail here though it passes the limit above.
        EXPECT_GT(exact, 200 * 64 * 9 / 10) << "level " << level;
    }
}

TEST_F(SynthesisTest, ConversionTruncatesTowardZeroAndSaturates) {
    // The cases separate truncation from rounding (-32767.9 gives -32767), place both limits, and
    // require zero for NaN.
    const struct { float y; int32_t s; } cases[] = {
        {32767.5f, 32767}, {-32768.5f, -32768}, {-32767.9f, -32767}, {32766.9f, 32766},
        {1e9f, 32767}, {-1e9f, -32768}, {-32768.0f, -32768}, {0.99f, 0}, {-0.99f, 0},
        {std::nanf(""), 0}};
    for (auto c : cases) EXPECT_EQ(ToPcm16(c.y), c.s) << c.y;
}

TEST_F(SynthesisTest, ChannelOneWritesOnlyTheRightSlots) {
    auto left = Blocks(20, 3);
    auto right = Blocks(20, 4);
    std::vector<uint8_t> pcm(128);
    for (size_t i = 0; i < left.size(); ++i) {
        // The pattern is laid down afresh for each slot, so a left sample that still reads 0xA5A5
        // was not written in that slot.
        std::memset(pcm.data(), 0xA5, pcm.size());
        synth_.SynthFullStereo16(right[i].data(), 1, pcm.data());
        for (int n = 0; n < 32; ++n) ASSERT_EQ(Sample(pcm.data(), n, 0), int16_t(0xA5A5));
    }
}

TEST_F(SynthesisTest, MonoWritesTheSameSampleToBothChannels) {
    auto blocks = Blocks(50, 5);
    // Copied before the mono run, so the stereo run below starts from the same untouched input.
    auto copy = blocks;
    std::vector<uint8_t> mono(128 * blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        synth_.SynthFullMonoToStereo16(blocks[i].data(), mono.data() + 128 * i);
    bool nonZero = false;
    for (size_t i = 0; i < mono.size(); i += 4) {
        ASSERT_EQ(mono[i], mono[i + 2]);
        ASSERT_EQ(mono[i + 1], mono[i + 3]);
        // Guards against an all-zero output, which would satisfy the two equalities without
        // showing anything.
        nonZero |= mono[i] != 0;
    }
    EXPECT_TRUE(nonZero);
    // The left channel is what channel 0 of a stereo synthesis gives.
    synth_.ClearHistory();
    auto stereo = RunStereo(copy, copy);
    for (size_t i = 0; i < mono.size(); i += 4) ASSERT_EQ(mono[i], stereo[i]);
}

TEST_F(SynthesisTest, VolumeIsFoldedIntoTheWindow) {
    auto left = Blocks(60, 21, 0.15f);
    auto right = Blocks(60, 22, 0.15f);
    // Each run starts from an empty history and from copies of the same blocks, so only the volume
    // factor differs.
    auto run = [&](int32_t f) {
        synth_.ClearHistory();
        synth_.BuildSynthTables(f);
        return RunStereo(left, right);
    };
    const auto unity = run(32768), half = run(16384), mute = run(0), inverted = run(-32768);
    // Unity once more after the other factors shows that rebuilding the tables leaves nothing of
    // an earlier factor behind.
    const auto again = run(32768);
    EXPECT_EQ(unity, again);
    for (uint8_t b : mute) ASSERT_EQ(b, 0);
    int loud = 0;
    for (int i = 0; i < int(unity.size() / 2); ++i) {
        int16_t u, h, v;
        std::memcpy(&u, unity.data() + 2 * i, 2);
        std::memcpy(&h, half.data() + 2 * i, 2);
        std::memcpy(&v, inverted.data() + 2 * i, 2);
        // Clipping breaks the proportion: a sum of 40000 clips to 32767, while its half is 20000
        // and doubles to 40000.
        if (u == 32767 || u == -32768) continue;
        // The half-volume sum is exactly half the unity sum before truncation.
        ASSERT_LE(std::abs(2 * h - u), 1) << i;
        // Truncation toward zero is symmetric, so negating the window negates the sample exactly:
        // 12.7 gives 12 and -12.7 gives -12, where rounding down would give -13.
        ASSERT_EQ(v, -u) << i;
        // Counts clearly audible samples, so that near silence cannot pass the test.
        loud += std::abs(u) > 1000;
    }
    EXPECT_GT(loud, 100);
}

TEST_F(SynthesisTest, EqualiserWithUnitGainsChangesNothing) {
    auto left = Blocks(60, 31);
    auto right = Blocks(60, 32);
    const auto off = RunStereo(left, right);
    synth_.ClearHistory();
    Equalizer(true);
    const auto on = RunStereo(left, right);
    // Multiplying by 1.0f is exact, so the two outputs can be compared byte for byte.
    EXPECT_EQ(off, on);
}

TEST_F(SynthesisTest, EqualiserGainZeroRemovesTheLowestBand) {
    // Subband 0 carries a strong low tone, subband 5 a quieter one.
    std::vector<std::vector<float>> both(80, std::vector<float>(32, 0.0f)), high = both;
    for (int i = 0; i < 80; ++i) {
        both[i][0] = 0.8f * float(std::sin(0.3 * i));
        both[i][5] = high[i][5] = 0.2f * float(std::cos(0.7 * i));
    }
    // Made with the equaliser off from input that never had the low tone, so it does not depend on
    // the gains under test.
    const auto reference = RunStereo(high, high);
    synth_.ClearHistory();
    Equalizer(true);
    SetGain(0, 0, 0.0f);
    SetGain(1, 0, 0.0f);
    const auto filtered = RunStereo(both, both);
    EXPECT_EQ(filtered, reference);
    // Gains follow the channel: only the right channel loses the band.
    synth_.ClearHistory();
    // The right channel's gain is still zero from the first half of the test; only the left one is
    // restored.
    SetGain(0, 0, 1.0f);
    auto bothCopy = both;
    const auto rightOnly = RunStereo(both, bothCopy);
    synth_.ClearHistory();
    Equalizer(false);
    const auto mixed = RunStereo(both, high);
    EXPECT_EQ(rightOnly, mixed);
}

TEST_F(SynthesisTest, ASlotGoesThroughTheRoutineOfItsChannelCount) {
    static_assert(Synthesizer::kOutputStep == 128, "32 stereo frames of 16-bit samples");
    auto left = Blocks(30, 41);
    auto right = Blocks(30, 42);
    auto leftCopy = left, rightCopy = right, monoCopy = left;
    const auto stereo = RunStereo(leftCopy, rightCopy);
    std::vector<uint8_t> mono(128 * left.size()), bySlot(128 * left.size());
    synth_.ClearHistory();
    for (size_t i = 0; i < left.size(); ++i)
        synth_.SynthFullMonoToStereo16(monoCopy[i].data(), mono.data() + 128 * i);

    // A new synthesizer has to match the fixture's without any setup, which also checks that both
    // start at the same volume with an empty history.
    Synthesizer fresh;
    for (size_t i = 0; i < left.size(); ++i)
        fresh.Slot(2, left[i].data(), right[i].data(), bySlot.data() + 128 * i);
    EXPECT_EQ(bySlot, stereo);
    fresh.ClearHistory();
    // Slot was given these blocks directly, not copies, so they are generated again from the same
    // seed before the mono pass.
    left = Blocks(30, 41);
    // With one channel the right block is not needed and may be null.
    for (size_t i = 0; i < left.size(); ++i)
        fresh.Slot(1, left[i].data(), nullptr, bySlot.data() + 128 * i);
    EXPECT_EQ(bySlot, mono);
}

}  // namespace
}  // namespace taramil
