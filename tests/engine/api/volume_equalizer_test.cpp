// Volume and equaliser as a host sets them through the exports: a generated stereo
// stream with a steady tone in two subbands is played into a WAV file with the settings
// made after MPEG_Init, and the samples are compared with the same stream played
// without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"
#include "../layer3/export_decode.h"

namespace {

using fixture::Bytes;

constexpr int kRate = 44100;
// The two tones: subband samples that follow cos(pi t / 2 - pi / 4) from time slot to
// time slot (+, -, -, +) sound at the centre of subband k, (2k + 1) * fs / 128. (A
// constant subband sample would repeat every 32 output samples, a comb of harmonics of
// fs / 32.) Band numbers of the exports count from 1: band n is subband n - 1.
constexpr int kLowSubband = 2;    // 1723 Hz
constexpr int kHighSubband = 9;   // 6546 Hz

double ToneHz(int subband) { return (2.0 * subband + 1.0) * kRate / 128.0; }

// A Layer I stereo frame (44.1 kHz, 448 kbit/s, no CRC) whose subbands kLowSubband and
// kHighSubband carry the tone pattern at 3/8 of full scale in 15-bit samples in both
// channels, the right channel at other scale factors than the left. Twelve time slots a
// frame keep the pattern going from frame to frame.
Bytes ToneFrame() {
    const fixture::FrameParams params{3, 1, 14, 0, 0, 0, 0, false};
    Bytes out = fixture::Frame(params);
    size_t bit = 32;
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++bit)
            if ((value >> i) & 1) out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    };
    auto active = [](int sb) { return sb == kLowSubband || sb == kHighSubband; };
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < 2; ++ch) put(active(sb) ? 14 : 0, 4);  // 15-bit samples
    const int scale[2][2] = {{3, 5}, {4, 6}};  // [channel][low, high]: -6 dB steps of 2
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            if (active(sb)) put(uint32_t(scale[ch][sb == kHighSubband]), 6);
    for (int s = 0; s < 12; ++s)
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < 2; ++ch)
                if (active(sb)) put(s % 4 == 0 || s % 4 == 3 ? 0x5800 : 0x2800, 15);  // +-0.375
    return out;
}

class VolumeEqualizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes stream;
        for (int f = 0; f < 60; ++f) fixture::Append(stream, ToneFrame());
        input = dir.Write("tones.mp1", stream);
        unscaled = Decode({});
        ASSERT_EQ(unscaled.size(), 2u * 60 * 384);
        ASSERT_GT(Peak(unscaled, 0), 4000);
        ASSERT_GT(Peak(unscaled, 1), 4000);
    }

    std::vector<int16_t> Decode(const std::function<void()> &configure) {
        const auto d = taramil::test::DecodeThroughExports(
            input, dir.Path("out.wav"), std::chrono::seconds(60), configure);
        EXPECT_TRUE(d.opened);
        EXPECT_TRUE(d.finished);
        return d.pcm;
    }

    static int Peak(const std::vector<int16_t> &pcm, int channel) {
        int peak = 0;
        for (size_t i = size_t(channel); i < pcm.size(); i += 2) peak = std::max(peak, std::abs(int(pcm[i])));
        return peak;
    }

    // Power of one channel at `hz` (Goertzel over a Hann window), past the first frames
    // in which the synthesis fills its history.
    static double Power(const std::vector<int16_t> &pcm, int channel, double hz) {
        const size_t skip = 2 * 384, n = pcm.size() / 2 - skip;
        const double w = 2.0 * std::numbers::pi * hz / kRate, coeff = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
            const double s0 = hann * pcm[2 * (skip + i) + size_t(channel)] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - coeff * s1 * s2;
    }

    fixture::TempDir dir;
    std::string input;
    std::vector<int16_t> unscaled;
};

TEST_F(VolumeEqualizerTest, ScaleFactorZeroSilencesEverySample) {
    const std::vector<int16_t> pcm = Decode([] { MPEG_SetScaleFactor(0); });
    ASSERT_EQ(pcm.size(), unscaled.size());
    size_t loud = 0;
    for (int16_t v : pcm) loud += v != 0;
    EXPECT_EQ(loud, 0u) << "samples not silent with scale factor 0";
}

TEST_F(VolumeEqualizerTest, ScaleFactorIsALinearGainOnTheUnscaledSamples) {
    // The factor is folded into the synthesis window: a sample is the reconstructed value
    // times factor / 32768, truncated toward zero and saturated. The unscaled samples are
    // already truncated, so a scaled one may differ from the scaled unscaled sample by
    // the scaled truncation (|gain|) and its own truncation (1).
    for (const int factor : {0, 16384, 32768, 65536, -32768}) {
        SCOPED_TRACE("scale factor " + std::to_string(factor));
        const std::vector<int16_t> pcm = Decode([factor] { MPEG_SetScaleFactor(factor); });
        ASSERT_EQ(pcm.size(), unscaled.size());
        const double gain = factor / 32768.0;
        const int tolerance = factor == 0 || factor == 32768 ? 0 : int(std::abs(gain)) + 1;
        int worst = 0;
        size_t worstAt = 0, saturated = 0;
        for (size_t i = 0; i < pcm.size(); ++i) {
            const double want = std::clamp(std::trunc(unscaled[i] * gain), -32768.0, 32767.0);
            saturated += std::abs(unscaled[i] * gain) > 32767.0;
            const int diff = int(std::abs(pcm[i] - want));
            if (diff > worst) {
                worst = diff;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, tolerance) << "sample " << worstAt << ": " << pcm[worstAt]
                                    << " from unscaled " << unscaled[worstAt];
        if (factor == 65536) {
            EXPECT_GT(saturated, 0u);  // the table reaches saturation at double gain
        }
    }
}

TEST_F(VolumeEqualizerTest, EveryBandAtZeroSilencesBothChannels) {
    const std::vector<int16_t> pcm = Decode([] {
        MPEG_SetEqualizer(1);
        for (int band = 1; band <= 32; ++band) MPEG_SetEqualizerValue(band, 0);
    });
    ASSERT_EQ(pcm.size(), unscaled.size());
    EXPECT_EQ(Peak(pcm, 0), 0) << "left channel not silent";
    EXPECT_EQ(Peak(pcm, 1), 0) << "right channel not silent";
}

TEST_F(VolumeEqualizerTest, EveryBandAtUnityChangesNothing) {
    const std::vector<int16_t> pcm = Decode([] {
        MPEG_SetEqualizer(1);
        for (int band = 1; band <= 32; ++band) MPEG_SetEqualizerValue(band, 100);
    });
    EXPECT_EQ(pcm, unscaled);
}

TEST_F(VolumeEqualizerTest, OneBandCutShowsInBothChannelsSpectra) {
    const std::vector<int16_t> pcm = Decode([] {
        MPEG_SetEqualizer(1);
        for (int band = 1; band <= 32; ++band) MPEG_SetEqualizerValue(band, 100);
        MPEG_SetEqualizerValue(kLowSubband + 1, 0);
    });
    ASSERT_EQ(pcm.size(), unscaled.size());
    const double low = ToneHz(kLowSubband), high = ToneHz(kHighSubband);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const double before = Power(unscaled, channel, low);
        const double after = Power(pcm, channel, low);
        ASSERT_GT(before, 0.0);
        // The cut tone falls by more than 40 dB; the other one stays within 0.5 dB.
        EXPECT_LT(10.0 * std::log10(std::max(after, 1e-30) / before), -40.0);
        const double keptBefore = Power(unscaled, channel, high);
        const double keptAfter = Power(pcm, channel, high);
        ASSERT_GT(keptBefore, 0.0);
        EXPECT_NEAR(10.0 * std::log10(keptAfter / keptBefore), 0.0, 0.5);
    }
}

}  // namespace
