// Every conformance stream through the decoding library, from memory and from its file:
// the same 16-bit samples as the engine's exports write into a WAV file, the float
// samples within one step of them, the gapless output the middle of it, and a seek
// anywhere the same samples as decoding from the start.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

// The left channel of stereo samples.
Samples Left(const Samples &stereo) {
    Samples left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

TEST(DecoderApiVectors, EveryStreamGivesTheExportsSamplesFromMemoryAndFromItsFile) {
    if (!HaveVectors()) GTEST_SKIP() << "no conformance streams at " << VectorsDir();
    fixture::TempDir dir;
    int streams = 0, gapless = 0;
    for (const auto &path : VectorStreams()) {
        SCOPED_TRACE(path.filename().string());
        std::string problem;
        const Samples wav = DecodeThroughExports(path.string(), dir.Path("out.wav"), problem);
        ASSERT_TRUE(problem.empty()) << problem;
        const fixture::Bytes bytes = fixture::ReadFile(path.string());

        // Every sample, as the exports give them: from the file and from memory, read in
        // pieces of different sizes.
        const Decoded file = DecodeFile(path.string(), TARAMIL2DEC_NO_GAPLESS, 4096);
        const Decoded memory = DecodeMemory(bytes, TARAMIL2DEC_NO_GAPLESS, 333);
        EXPECT_EQ(file.code, TARAMIL2DEC_OK) << taramil2dec_error_text(file.code);
        EXPECT_EQ(memory.code, TARAMIL2DEC_OK) << taramil2dec_error_text(memory.code);
        EXPECT_TRUE(file.pcm == wav) << file.pcm.size() << " samples, WAV " << wav.size();
        EXPECT_TRUE(memory.pcm == wav) << memory.pcm.size() << " samples, WAV " << wav.size();

        // One channel for a one-channel stream: the left one of the engine's pairs.
        taramil2dec *dec = nullptr;
        ASSERT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(),
                                          TARAMIL2DEC_NO_GAPLESS | TARAMIL2DEC_NATIVE_CHANNELS, &dec),
                  TARAMIL2DEC_OK);
        taramil2dec_info info{};
        ASSERT_EQ(taramil2dec_get_info(dec, &info), TARAMIL2DEC_OK);
        int rate = 0, channels = 0;
        EXPECT_EQ(taramil2dec_get_format(dec, &rate, &channels), TARAMIL2DEC_OK);
        EXPECT_EQ(rate, info.sample_rate);
        EXPECT_EQ(channels, info.output_channels);
        const Decoded native = ReadAll(dec, TARAMIL2DEC_OK, 777);
        EXPECT_EQ(info.output_channels, info.channels);
        EXPECT_TRUE(native.pcm == (info.channels == 1 ? Left(wav) : wav));

        // The stream's length is what the reads give, when every frame gives sound.
        ASSERT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec), TARAMIL2DEC_OK);
        ASSERT_EQ(taramil2dec_get_info(dec, &info), TARAMIL2DEC_OK);
        const Decoded trimmed = ReadAll(dec, TARAMIL2DEC_OK);
        if (info.gapless) {
            // Gapless: the decoded samples without the delay in front and the padding at
            // the end.
            ++gapless;
            const size_t front = size_t(info.encoder_delay) + 529;
            ASSERT_LE(front + info.length, wav.size() / 2);
            EXPECT_TRUE(std::equal(trimmed.pcm.begin(), trimmed.pcm.end(), wav.begin() + ptrdiff_t(2 * front)));
            EXPECT_EQ(trimmed.pcm.size() / 2, info.length);
        } else {
            EXPECT_TRUE(trimmed.pcm == wav);
            EXPECT_LE(trimmed.pcm.size() / 2, info.length);
        }

        // Float: the synthesis's values the 16-bit samples are cut from (toward zero,
        // saturated), unclipped.
        ASSERT_EQ(taramil2dec_open_file(path.string().c_str(), TARAMIL2DEC_NO_GAPLESS, &dec), TARAMIL2DEC_OK);
        std::vector<float> floats;
        std::vector<float> piece(2 * 1500);
        for (size_t frames = 1; frames > 0;) {
            taramil2dec_read_f32(dec, piece.data(), 1500, &frames);
            floats.insert(floats.end(), piece.begin(), piece.begin() + ptrdiff_t(2 * frames));
        }
        taramil2dec_close(dec);
        ASSERT_EQ(floats.size(), wav.size());
        size_t differ = 0;
        for (size_t i = 0; i < floats.size(); ++i) {
            const double y = double(floats[i]) * 32768.0;
            const int cut = y >= 32767.0 ? 32767 : y <= -32768.0 ? -32768 : int(y);
            differ += cut != wav[i];
        }
        EXPECT_EQ(differ, 0u);
        ++streams;
    }
    std::cout << streams << " streams compared, " << gapless << " of them gapless\n";
    EXPECT_GT(streams, 40);
}

TEST(DecoderApiVectors, ASeekGivesWhatDecodingFromTheStartGivesThere) {
    if (!HaveVectors()) GTEST_SKIP() << "no conformance streams at " << VectorsDir();
    std::mt19937 random(26);
    int streams = 0, seeks = 0;
    for (const auto &path : VectorStreams()) {
        SCOPED_TRACE(path.filename().string());
        const Decoded whole = DecodeFile(path.string());
        taramil2dec *dec = nullptr;
        ASSERT_EQ(taramil2dec_open_file(path.string().c_str(), 0, &dec), TARAMIL2DEC_OK);
        taramil2dec_info info{};
        ASSERT_EQ(taramil2dec_get_info(dec, &info), TARAMIL2DEC_OK);
        // Positions count frames from the stream's timeline: a stream with a frame that
        // gives no sound has fewer samples than its length, and is left out.
        if (whole.pcm.size() / 2 != info.length || info.length < 10) {
            taramil2dec_close(dec);
            continue;
        }
        ++streams;
        std::vector<uint64_t> positions = {0, 1, info.length - 1, info.length / 2};
        for (int i = 0; i < 8; ++i) positions.push_back(random() % info.length);
        std::vector<int16_t> got(2 * 3000);
        for (const uint64_t position : positions) {
            SCOPED_TRACE(position);
            ASSERT_EQ(taramil2dec_seek(dec, position), TARAMIL2DEC_OK);
            EXPECT_EQ(taramil2dec_tell(dec), position);
            size_t frames = 0;
            ASSERT_EQ(taramil2dec_read_s16(dec, got.data(), 3000, &frames), TARAMIL2DEC_OK);
            const size_t expected = size_t(std::min<uint64_t>(3000, info.length - position));
            ASSERT_EQ(frames, expected);
            const auto diff = std::mismatch(got.begin(), got.begin() + ptrdiff_t(2 * frames),
                                            whole.pcm.begin() + ptrdiff_t(2 * position));
            EXPECT_TRUE(diff.first == got.begin() + ptrdiff_t(2 * frames))
                << "first difference at sample frame " << (diff.first - got.begin()) / 2 << ": "
                << *diff.first << " instead of " << *diff.second;
            EXPECT_EQ(taramil2dec_tell(dec), position + frames);
            ++seeks;
        }
        EXPECT_EQ(taramil2dec_seek(dec, info.length), TARAMIL2DEC_ERR_SEEK_RANGE);
        taramil2dec_close(dec);
    }
    std::cout << seeks << " seeks in " << streams << " streams\n";
    EXPECT_GT(streams, 20);
}

}  // namespace
