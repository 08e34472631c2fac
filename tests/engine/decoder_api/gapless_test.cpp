// Gapless decoding of files made by the LAME encoder at test time: the output has exactly
// the source's length at several rates, channel counts and bitrate modes, and lines up
// with the source sample for sample. Skips when the `lame` program is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

// The lag (in samples, within +-`reach`) at which the decoded channel 0 best matches the
// source's over a stretch in the middle.
int BestLag(const Samples &source, int sourceChannels, const Samples &decoded, int decodedChannels, int reach) {
    const size_t frames = std::min(source.size() / size_t(sourceChannels), decoded.size() / size_t(decodedChannels));
    const size_t from = size_t(reach) + 1, to = std::min(frames - size_t(reach) - 1, from + 20000);
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -reach; lag <= reach; ++lag) {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += double(source[i * size_t(sourceChannels)]) *
                   decoded[size_t(ptrdiff_t(i) + lag) * size_t(decodedChannels)];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

TEST(DecoderApiGapless, LameFilesDecodeToTheSourceLengthAlignedWithTheSource) {
    if (!HaveLame()) GTEST_SKIP() << "the lame program is not installed";
    fixture::TempDir dir;
    const struct {
        int rate, channels;
        const char *options;
    } cases[] = {
        {44100, 2, "-b 128 --cbr"},  // MPEG-1, constant bitrate (an Info frame)
        {44100, 2, "-V 2"},          // MPEG-1, variable bitrate (a Xing frame)
        {48000, 2, "-V 5 -m j"},
        {32000, 1, "-b 64 --cbr"},   // one channel
        {22050, 1, "-V 4"},          // MPEG-2, one channel
        // (LAME writes no Info frame where it would not fit in one frame: at 16 kbit/s.)
        {16000, 2, "-b 64 --cbr"},   // MPEG-2
        {8000, 1, "-b 32 --cbr"},    // MPEG-2.5
    };
    for (const auto &c : cases) {
        const std::string name = std::to_string(c.rate) + "-" + std::to_string(c.channels) + " " + c.options;
        SCOPED_TRACE(name);
        // Not a whole number of frames: the padding at the end is not a round figure.
        const size_t frames = size_t(c.rate) * 13 / 10 + 17;
        const Samples source = Source(c.rate, c.channels, frames);
        const std::string mp3 = dir.Path("coded.mp3");
        ASSERT_TRUE(Encode(dir, source, c.rate, c.channels, c.options, mp3));

        taramil2dec *dec = nullptr;
        ASSERT_EQ(taramil2dec_open_file(mp3.c_str(), TARAMIL2DEC_NATIVE_CHANNELS, &dec), TARAMIL2DEC_OK);
        taramil2dec_info info{};
        ASSERT_EQ(taramil2dec_get_info(dec, &info), TARAMIL2DEC_OK);
        EXPECT_EQ(info.sample_rate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.gapless, 1);
        EXPECT_GE(info.encoder_delay, 0);
        EXPECT_EQ(info.length, frames);
        const Decoded decoded = ReadAll(dec, TARAMIL2DEC_OK, 1024);
        EXPECT_EQ(decoded.code, TARAMIL2DEC_OK) << taramil2dec_error_text(decoded.code);
        EXPECT_EQ(decoded.pcm.size(), source.size());
        EXPECT_EQ(BestLag(source, c.channels, decoded.pcm, c.channels, 1200), 0);

        // Without gapless decoding the delay and padding are there.
        const Decoded whole = DecodeFile(mp3, TARAMIL2DEC_NO_GAPLESS | TARAMIL2DEC_NATIVE_CHANNELS);
        EXPECT_EQ(whole.pcm.size() / size_t(c.channels),
                  frames + size_t(info.encoder_delay) + size_t(info.encoder_padding));

        // A file cut short: the sound it holds, then the truncation reported once.
        if (c.rate == 44100) {
            fixture::Bytes bytes = fixture::ReadFile(mp3);
            bytes.resize(bytes.size() * 6 / 10);
            const Decoded cut = DecodeMemory(bytes, TARAMIL2DEC_NATIVE_CHANNELS);
            EXPECT_EQ(cut.code, TARAMIL2DEC_ERR_TRUNCATED);
            EXPECT_GT(cut.pcm.size(), source.size() / 2);
            EXPECT_LT(cut.pcm.size(), source.size());
            EXPECT_TRUE(std::equal(cut.pcm.begin(), cut.pcm.begin() + ptrdiff_t(source.size() / 2),
                                   decoded.pcm.begin()));
        }
    }
}

}  // namespace
