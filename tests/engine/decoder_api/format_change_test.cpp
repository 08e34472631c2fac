// A stream joined from two lame files at 44.1 and 22.05 kHz (made at test time): no read
// mixes the two rates, the change is reported by a read of its own and then told by
// taramil2dec_get_format, the length counts each part's samples, and seeks land exactly
// in either part, also across the change. Skips when the `lame` program is missing.
#include <gtest/gtest.h>

#include <random>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

struct Piece {
    int rate;
    size_t frames;
};

TEST(DecoderApiFormatChange, EachReadHasOneRateAndSeeksLandExactlyInBothParts) {
    if (!HaveLame()) GTEST_SKIP() << "the lame program is not installed";
    fixture::TempDir dir;
    const std::string first = dir.Path("first.mp3"), second = dir.Path("second.mp3");
    ASSERT_TRUE(Encode(dir, Source(44100, 2, 44100 * 2), 44100, 2, "-b 128 --cbr", first));
    ASSERT_TRUE(Encode(dir, Source(22050, 2, 22050 * 2 + 333), 22050, 2, "-b 64 --cbr", second));
    fixture::Bytes joined = fixture::ReadFile(first);
    fixture::Append(joined, fixture::ReadFile(second));

    for (const size_t piece : {size_t(1000), size_t(4096), size_t(1)}) {
        SCOPED_TRACE(piece);
        taramil2dec *dec = nullptr;
        ASSERT_EQ(taramil2dec_open_memory(joined.data(), joined.size(), 0, &dec), TARAMIL2DEC_OK);
        taramil2dec_info info{};
        ASSERT_EQ(taramil2dec_get_info(dec, &info), TARAMIL2DEC_OK);
        EXPECT_EQ(info.sample_rate, 44100);
        EXPECT_EQ(info.rate_changes, 1);
        int rate = 0;
        ASSERT_EQ(taramil2dec_get_format(dec, &rate, nullptr), TARAMIL2DEC_OK);
        EXPECT_EQ(rate, 44100);

        // Read to the end, noting each read's rate.
        std::vector<Piece> pieces;
        std::vector<int16_t> buffer(2 * piece);
        Samples all;
        int changes = 0;
        for (int reads = 0; reads < 10000000; ++reads) {
            size_t frames = 0;
            const int code = taramil2dec_read_s16(dec, buffer.data(), piece, &frames);
            if (code == TARAMIL2DEC_FORMAT_CHANGED) {
                EXPECT_EQ(frames, 0u);
                ++changes;
                ASSERT_EQ(taramil2dec_get_format(dec, &rate, nullptr), TARAMIL2DEC_OK);
                EXPECT_EQ(rate, 22050);
                continue;
            }
            ASSERT_EQ(code, TARAMIL2DEC_OK) << taramil2dec_error_text(code);
            if (frames == 0) break;
            if (pieces.empty() || pieces.back().rate != rate) pieces.push_back({rate, 0});
            pieces.back().frames += frames;
            all.insert(all.end(), buffer.begin(), buffer.begin() + ptrdiff_t(2 * frames));
        }
        EXPECT_EQ(changes, 1);
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0].rate, 44100);
        EXPECT_EQ(pieces[1].rate, 22050);
        // The first part as lame made it (its delay left out, its padding kept: the end of
        // the stream is the second part's), the second whole.
        EXPECT_GE(pieces[0].frames, 44100u * 2);
        EXPECT_LT(pieces[0].frames, 44100u * 2 + 1152 * 2);
        EXPECT_GE(pieces[1].frames, 22050u * 2);
        EXPECT_EQ(all.size() / 2, info.length);
        taramil2dec_close(dec);
        if (piece != 1000) continue;

        // 200 seeks to random places in both parts, and in pairs that cross the change:
        // each gives exactly what the reading from the start gave there, at its part's
        // rate.
        ASSERT_EQ(taramil2dec_open_memory(joined.data(), joined.size(), 0, &dec), TARAMIL2DEC_OK);
        std::mt19937 random(35);
        int wrong = 0;
        for (int k = 0; k < 200; ++k) {
            const uint64_t position = random() % info.length;
            ASSERT_EQ(taramil2dec_seek(dec, position), TARAMIL2DEC_OK) << position;
            EXPECT_EQ(taramil2dec_tell(dec), position);
            const int expectedRate = position < pieces[0].frames ? 44100 : 22050;
            size_t frames = 0;
            std::vector<int16_t> got(2 * 500);
            int code = taramil2dec_read_s16(dec, got.data(), 500, &frames);
            if (code == TARAMIL2DEC_FORMAT_CHANGED) code = taramil2dec_read_s16(dec, got.data(), 500, &frames);
            ASSERT_EQ(code, TARAMIL2DEC_OK);
            ASSERT_EQ(taramil2dec_get_format(dec, &rate, nullptr), TARAMIL2DEC_OK);
            EXPECT_EQ(rate, expectedRate) << position;
            // Up to the change, or 500.
            const size_t expectedFrames =
                std::min<uint64_t>(500, (position < pieces[0].frames ? pieces[0].frames : info.length) - position);
            EXPECT_EQ(frames, expectedFrames) << position;
            if (!std::equal(got.begin(), got.begin() + ptrdiff_t(2 * frames), all.begin() + ptrdiff_t(2 * position)))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        taramil2dec_close(dec);
    }
}

}  // namespace
