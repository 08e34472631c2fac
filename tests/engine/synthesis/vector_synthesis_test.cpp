// The lane form of the synthesis against the scalar form, bit for bit: the transform, the
// sample conversion, and whole time slots over every kind of input (including sums that
// saturate, subnormal numbers, infinities and NaNs), every volume factor, the equaliser
// and every order of calls. Both lane widths are checked where the processor has them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "synthesis/scalar_synthesis.h"
#include "synthesis/synth_lanes.h"
#include "synthesis/synth_tables.h"
#include "synthesis/synthesizer.h"
#include "synthesis/vector_synthesis.h"

namespace taramil {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
const float kNaN = std::nanf("");

// Kinds of subband input.
enum class Input { Music, Loud, Tiny, Subnormal, Special, AnyBits, Silence };

const char *Name(Input kind) {
    switch (kind) {
    case Input::Music: return "music";
    case Input::Loud: return "loud";
    case Input::Tiny: return "tiny";
    case Input::Subnormal: return "subnormal";
    case Input::Special: return "special";
    case Input::AnyBits: return "any bits";
    case Input::Silence: return "silence";
    }
    return "?";
}

constexpr Input kAllInputs[] = {Input::Music,   Input::Loud,    Input::Tiny,   Input::Subnormal,
                                Input::Special, Input::AnyBits, Input::Silence};

// 32 subband samples of one kind: music has loud low bands and quiet high ones; loud
// saturates most sums; tiny and subnormal stay far below one unit; special is music with
// infinities, NaNs, the largest floats and negative zeros mixed in; any bits is every
// 32-bit pattern (NaN payloads included).
void FillBlock(std::mt19937 &rng, Input kind, float *b) {
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int k = 0; k < 32; ++k) {
        const float x = dist(rng);
        switch (kind) {
        case Input::Music: b[k] = x * 0.5f / float(1 + k / 4); break;
        case Input::Loud: b[k] = x * 40.0f; break;
        case Input::Tiny: b[k] = x * 1e-30f; break;
        case Input::Subnormal: b[k] = x * 1e-40f; break;
        case Input::Special: {
            static const float specials[] = {kInf, -kInf, kNaN, -kNaN, kMax, -kMax, -0.0f, 0.0f};
            b[k] = rng() % 24 == 0 ? specials[rng() % 8] : x * 0.5f;
            break;
        }
        case Input::AnyBits: b[k] = std::bit_cast<float>(uint32_t(rng())); break;
        case Input::Silence: b[k] = rng() % 8 == 0 ? -0.0f : 0.0f; break;
        }
    }
}

// Equal bits, signed zeros included. Which NaN a sum of two NaNs or of infinities of
// opposite sign gives (its sign and payload) is up to the compiler's operand order and is
// no part of the result: every NaN sum becomes a zero sample.
bool SameBits(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

TEST(VectorSynthesisTest, TransformGivesTheSameBitsAsTheScalarOne) {
    std::mt19937 rng(101);
    for (Input kind : kAllInputs) {
        for (int i = 0; i < 400; ++i) {
            float block[32];
            FillBlock(rng, kind, block);
            float out0[16 * 17], out1[16 * 16], col0[17], col1[16];
            Dct32(out0, out1, block);
            Dct32Columns(col0, col1, block);
            for (int m = 0; m <= 16; ++m)
                ASSERT_TRUE(SameBits(col0[m], out0[16 * m]))
                    << Name(kind) << " block " << i << " out0 row " << m << ": " << col0[m]
                    << " against " << out0[16 * m];
            for (int m = 0; m < 16; ++m)
                ASSERT_TRUE(SameBits(col1[m], out1[16 * m]))
                    << Name(kind) << " block " << i << " out1 row " << m << ": " << col1[m]
                    << " against " << out1[16 * m];
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The eight-lane conversion is inlined here, into a function built for AVX2; no vector
// crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"
__attribute__((target("avx2"))) void ConvertEight(const float *y, int32_t *s) {
    lanes::F8 v;
    std::memcpy(&v, y, sizeof v);
    const lanes::I8 r = lanes::ToPcm16Lanes<8>(v);
    std::memcpy(s, &r, sizeof r);
}
#endif

TEST(VectorSynthesisTest, LaneConversionIsToPcm16) {
    std::vector<float> values = {
        0.0f, -0.0f, 0.5f, -0.5f, 0.99f, -0.99f, 1.0f, -1.0f, 1.5f, -1.5f, 1e-45f, -1e-45f,
        32766.9f, 32767.0f, 32767.5f, std::nextafter(32768.0f, 0.0f), 32768.0f, 32768.5f,
        -32767.9f, -32768.0f, std::nextafter(-32768.0f, -kInf), -32768.5f, -32769.0f,
        65535.0f, 65536.0f, -65536.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f,
        -2147483904.0f, 4294967296.0f, 1e9f, -1e9f, 1e20f, -1e20f, kMax, -kMax, kInf, -kInf,
        kNaN, -kNaN, std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0xFFC00123u)};
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<float>(uint32_t(rng())));
    std::uniform_real_distribution<float> near(-40000.0f, 40000.0f);
    for (int i = 0; i < 200000; ++i) values.push_back(near(rng));
    while (values.size() % 8) values.push_back(0.0f);

    for (size_t i = 0; i < values.size(); i += 4) {
        lanes::F4 v;
        std::memcpy(&v, &values[i], sizeof v);
        const lanes::I4 r = lanes::ToPcm16Lanes<4>(v);
        for (int l = 0; l < 4; ++l) ASSERT_EQ(r[l], ToPcm16(values[i + l])) << values[i + l];
    }
    if (!VectorSynthesis::WideAvailable()) GTEST_SKIP() << "no AVX2: eight lanes not checked";
#if defined(__x86_64__) || defined(__i386__)
    for (size_t i = 0; i < values.size(); i += 8) {
        int32_t r[8];
        ConvertEight(&values[i], r);
        for (int l = 0; l < 8; ++l) ASSERT_EQ(r[l], ToPcm16(values[i + l])) << values[i + l];
    }
#endif
}

// The entries a time slot may go through.
enum class Entry { ChannelPair, Stereo, Mono, LeftOnly, kCount };

const char *Name(Entry e) {
    switch (e) {
    case Entry::ChannelPair: return "channel 0 then 1";
    case Entry::Stereo: return "both channels at once";
    case Entry::Mono: return "mono";
    case Entry::LeftOnly: return "channel 0 alone";
    case Entry::kCount: break;
    }
    return "?";
}

template <class Core, class Out>
void RunEntry(Core &core, Entry e, const float *left, const float *right, Out *out) {
    switch (e) {
    case Entry::ChannelPair:
        core.Channel(left, 0, out);
        core.Channel(right, 1, out);
        break;
    case Entry::Stereo: core.Stereo(left, right, out); break;
    case Entry::Mono: core.Mono(left, out); break;
    case Entry::LeftOnly: core.Channel(left, 0, out); break;
    case Entry::kCount: break;
    }
}

// Lane widths: 4 everywhere, 8 where the processor has AVX2.
class LaneWidthTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (GetParam() == 8 && !VectorSynthesis::WideAvailable())
            GTEST_SKIP() << "no AVX2: eight lanes not checked";
        lanes_.UseWide(GetParam() == 8);
        ASSERT_EQ(lanes_.Wide(), GetParam() == 8);
    }

    // Runs `slots` time slots through the scalar and the lane form, each slot through a
    // random entry, into output that starts with the same random bytes (so what an entry
    // must leave alone is checked too), and compares every byte. Now and then both
    // histories are cleared.
    void ExpectSameSlots(int32_t volume, Input kind, unsigned seed, int slots) {
        ScalarSynthesis scalar;
        scalar.BuildWindow(volume);
        lanes_.BuildWindow(volume);
        lanes_.ClearHistory();
        std::mt19937 rng(seed);
        uint8_t want[128], got[128];
        for (int i = 0; i < slots; ++i) {
            float left[32], right[32];
            FillBlock(rng, kind, left);
            FillBlock(rng, kind, right);
            for (uint8_t &b : want) b = uint8_t(rng());
            std::memcpy(got, want, sizeof got);
            const Entry entry = Entry(rng() % unsigned(Entry::kCount));
            if (rng() % 97 == 0) {
                scalar.ClearHistory();
                lanes_.ClearHistory();
            }
            RunEntry(scalar, entry, left, right, want);
            RunEntry(lanes_, entry, left, right, got);
            for (int n = 0; n < 64; ++n) {
                int16_t w, g;
                std::memcpy(&w, want + 2 * n, 2);
                std::memcpy(&g, got + 2 * n, 2);
                ASSERT_EQ(g, w) << GetParam() << " lanes, volume " << volume << ", " << Name(kind)
                                << " input, slot " << i << " (" << Name(entry) << "), sample "
                                << n / 2 << " of channel " << n % 2;
            }
        }
    }

    VectorSynthesis lanes_;
};

TEST_P(LaneWidthTest, EverySlotHasTheBytesOfTheScalarForm) {
    const int32_t volumes[] = {32768, 16384, 65536, 0, -32768, 1, -1, 12345, -99999, 1 << 24,
                               std::numeric_limits<int32_t>::max(),
                               std::numeric_limits<int32_t>::min()};
    unsigned seed = 1;
    for (int32_t volume : volumes)
        for (Input kind : kAllInputs) ExpectSameSlots(volume, kind, seed++, 160);
}

TEST_P(LaneWidthTest, LongRunsAtUnityVolume) {
    // Many passes round the ring with music-like input, where most sums are ordinary.
    ExpectSameSlots(32768, Input::Music, 77, 20000);
    ExpectSameSlots(32768, Input::Loud, 78, 4000);
}

// The window sums themselves (the float output): the lane form gives the scalar form's
// sums bit for bit, through every entry, and the 16-bit samples of the same slots are
// those sums cut by ToPcm16.
TEST_P(LaneWidthTest, WindowSumsAreTheScalarFormsAndTheSamplesAreCutFromThem) {
    for (const int32_t volume : {32768, 65536, 12345}) {
        ScalarSynthesis scalar, scalar16;
        scalar.BuildWindow(volume);
        scalar16.BuildWindow(volume);
        lanes_.BuildWindow(volume);
        lanes_.ClearHistory();
        std::mt19937 rng{static_cast<unsigned>(volume)};
        for (int i = 0; i < 3000; ++i) {
            float left[32], right[32];
            FillBlock(rng, i % 700 < 500 ? Input::Music : Input::Loud, left);
            FillBlock(rng, i % 700 < 500 ? Input::Music : Input::Loud, right);
            const Entry entry = Entry(rng() % unsigned(Entry::kCount));
            float want[64], got[64];
            for (int n = 0; n < 64; ++n) want[n] = got[n] = float(n);  // untouched halves
            uint8_t pcm[128] = {};
            RunEntry(scalar, entry, left, right, want);
            RunEntry(lanes_, entry, left, right, got);
            RunEntry(scalar16, entry, left, right, pcm);
            for (int n = 0; n < 64; ++n) {
                ASSERT_EQ(std::bit_cast<uint32_t>(got[n]), std::bit_cast<uint32_t>(want[n]))
                    << GetParam() << " lanes, slot " << i << " (" << Name(entry) << "), float " << n;
                const bool written = entry != Entry::LeftOnly || n % 2 == 0;
                int16_t sample;
                std::memcpy(&sample, pcm + 2 * n, 2);
                if (written) {
                    ASSERT_EQ(sample, ToPcm16(want[n])) << "slot " << i << ", float " << n;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, LaneWidthTest, ::testing::Values(4, 8),
                         [](const auto &info) { return std::to_string(info.param) + "Lanes"; });

// The synthesizer (with the form this build uses) against the scalar form with the
// equaliser applied by hand: gains off, on, changed and switched off again between slots,
// through every entry of the synthesizer; the blocks come back scaled the same way.
TEST(VectorSynthesisTest, SynthesizerWithEqualiserMatchesTheScalarForm) {
    Synthesizer synth;
    ScalarSynthesis scalar;
    scalar.BuildWindow(Synthesizer::kUnityScale);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> gain(-2.0f, 3.0f);
    float gains[2][32];
    bool on = false;
    for (int i = 0; i < 3000; ++i) {
        if (i % 150 == 0) {
            on = (i / 150) % 3 != 0;
            for (auto &row : gains)
                for (float &g : row) g = rng() % 5 == 0 ? 0.0f : gain(rng);
            synth.SetEqualizer(on ? gains : nullptr);
        }
        if (i % 1000 == 999) {
            const int32_t volume = int32_t(rng() % 100000) - 30000;
            synth.BuildSynthTables(volume);
            scalar.BuildWindow(volume);
        }
        float left[32], right[32];
        FillBlock(rng, i % 500 < 400 ? Input::Music : Input::Loud, left);
        FillBlock(rng, Input::Music, right);
        float refLeft[32], refRight[32];
        std::memcpy(refLeft, left, sizeof left);
        std::memcpy(refRight, right, sizeof right);
        uint8_t want[128], got[128];
        for (uint8_t &b : want) b = uint8_t(rng());
        std::memcpy(got, want, sizeof got);
        const int entry = int(rng() % 4);
        const bool mono = entry == 2 || entry == 3;
        if (on) {
            ApplyEqualizer(refLeft, gains[0]);
            if (!mono) ApplyEqualizer(refRight, gains[1]);
        }
        switch (entry) {
        case 0: synth.Slot(2, left, right, got); break;
        case 1:
            synth.SynthFullStereo16(left, 0, got);
            synth.SynthFullStereo16(right, 1, got);
            break;
        case 2: synth.Slot(1, left, nullptr, got); break;
        default: synth.SynthFullMonoToStereo16(left, got); break;
        }
        if (mono) scalar.Mono(refLeft, want);
        else scalar.Stereo(refLeft, refRight, want);
        ASSERT_EQ(0, std::memcmp(got, want, sizeof got)) << "slot " << i << ", entry " << entry;
        ASSERT_EQ(0, std::memcmp(left, refLeft, sizeof left)) << "slot " << i;
        if (!mono) {
            ASSERT_EQ(0, std::memcmp(right, refRight, sizeof right)) << "slot " << i;
        }
    }
}

}  // namespace
}  // namespace taramil
