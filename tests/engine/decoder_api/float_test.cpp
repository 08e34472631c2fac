// Float output on a file louder than full scale (a square wave at full scale through lame,
// made at test time): the float samples keep the peaks above 1.0 and are finer than 16
// bits; the 16-bit samples are the engine's (the float ones times 32768 cut toward zero and
// saturated), or with TARAMIL2DEC_ROUND_S16 the nearest. Skips when lame is missing.
#include <gtest/gtest.h>

#include <cmath>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

std::vector<float> ReadFloats(const fixture::Bytes &bytes) {
    std::vector<float> all;
    taramil2dec *dec = nullptr;
    if (taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec) != TARAMIL2DEC_OK) return all;
    std::vector<float> piece(2 * 777);
    for (size_t frames = 1; frames > 0;) {
        taramil2dec_read_f32(dec, piece.data(), 777, &frames);
        all.insert(all.end(), piece.begin(), piece.begin() + ptrdiff_t(2 * frames));
    }
    taramil2dec_close(dec);
    return all;
}

TEST(DecoderApiFloat, FloatSamplesKeepTheHeadroomAndTheS16SamplesAreCutFromThem) {
    if (!HaveLame()) GTEST_SKIP() << "the lame program is not installed";
    fixture::TempDir dir;
    const int rate = 44100;
    Samples square(size_t(rate) * 2 * 2);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 2 / 50) % 2 ? 32767 : -32768;
    const std::string mp3 = dir.Path("square.mp3");
    ASSERT_TRUE(Encode(dir, square, rate, 2, "-b 128 --cbr", mp3));
    const fixture::Bytes bytes = fixture::ReadFile(mp3);

    const std::vector<float> floats = ReadFloats(bytes);
    const Decoded cut = DecodeMemory(bytes);
    const Decoded rounded = DecodeMemory(bytes, TARAMIL2DEC_ROUND_S16);
    ASSERT_EQ(floats.size(), cut.pcm.size());
    ASSERT_EQ(rounded.pcm.size(), cut.pcm.size());
    float peak = 0;
    size_t over = 0, between = 0, cutDiffers = 0, roundDiffers = 0;
    for (size_t i = 0; i < floats.size(); ++i) {
        const double y = double(floats[i]) * 32768.0;
        peak = std::max(peak, std::fabs(floats[i]));
        over += std::fabs(floats[i]) > 1.0f;
        between += y != std::floor(y);  // not a whole 16-bit step
        const double cutY = y >= 32767.0 ? 32767 : y <= -32768.0 ? -32768 : std::trunc(y);
        const double nearY = std::min(32767.0, std::max(-32768.0, std::nearbyint(y)));
        cutDiffers += cutY != cut.pcm[i];
        roundDiffers += nearY != rounded.pcm[i];
    }
    // The overshoot of a full-scale square wave: more than 10 % above full scale.
    EXPECT_GT(peak, 1.1f);
    EXPECT_GT(over, floats.size() / 20);
    EXPECT_GT(between, floats.size() / 2);
    EXPECT_EQ(cutDiffers, 0u);
    EXPECT_EQ(roundDiffers, 0u);
    EXPECT_TRUE(rounded.pcm != cut.pcm);
}

}  // namespace
