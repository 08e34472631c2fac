// What the reads tell of a damaged or cut-short file made by lame at test time: a whole
// file reads clean; one cut short reports TARAMIL2DEC_ERR_TRUNCATED; one with garbage
// over a stretch in the middle reports TARAMIL2DEC_ERR_DAMAGED, with the frames and
// samples it lost counted; one both damaged and cut short reports the cut. Either code
// comes with the last samples, and the length the figures give is what the reads give.
// Skips when the `lame` program is missing.
#include <gtest/gtest.h>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

struct Outcome {
    int code = TARAMIL2DEC_OK;  // the first code other than OK
    size_t withCode = 0;        // sample frames the read with that code gave
    Samples pcm;
    taramil2dec_damage damage{};
    taramil2dec_info info{};
};

Outcome Read(const fixture::Bytes &bytes) {
    Outcome o;
    taramil2dec *dec = nullptr;
    if (taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec) != TARAMIL2DEC_OK) {
        o.code = -1;
        return o;
    }
    taramil2dec_get_info(dec, &o.info);
    std::vector<int16_t> piece(2 * 1000);
    for (;;) {
        size_t frames = 0;
        const int code = taramil2dec_read_s16(dec, piece.data(), 1000, &frames);
        o.pcm.insert(o.pcm.end(), piece.begin(), piece.begin() + ptrdiff_t(2 * frames));
        if (code != TARAMIL2DEC_OK && o.code == TARAMIL2DEC_OK) {
            o.code = code;
            o.withCode = frames;
        }
        if (frames == 0) break;
    }
    taramil2dec_get_damage(dec, &o.damage);
    taramil2dec_close(dec);
    return o;
}

TEST(DecoderApiDamage, DamageInTheMiddleIsToldFromACutShortFile) {
    if (!HaveLame()) GTEST_SKIP() << "the lame program is not installed";
    fixture::TempDir dir;
    const int rate = 44100;
    const Samples source = Source(rate, 2, size_t(rate) * 6);
    const std::string mp3 = dir.Path("whole.mp3");
    ASSERT_TRUE(Encode(dir, source, rate, 2, "-b 128 --cbr", mp3));
    const fixture::Bytes whole = fixture::ReadFile(mp3);
    const size_t middle = whole.size() / 2;
    constexpr size_t kGarbage = 3000;
    constexpr uint32_t kFrameBytes = 418;  // 128 kbit/s at 44.1 kHz, within a byte

    fixture::Bytes damaged = whole;
    const fixture::Bytes noise = fixture::RandomBytes(kGarbage, 7);
    std::copy(noise.begin(), noise.end(), damaged.begin() + ptrdiff_t(middle));
    fixture::Bytes cut = whole;
    cut.resize(whole.size() * 6 / 10);
    fixture::Bytes both = damaged;
    both.resize(whole.size() * 8 / 10);

    const Outcome clean = Read(whole);
    ASSERT_EQ(clean.code, TARAMIL2DEC_OK);
    EXPECT_EQ(clean.pcm.size(), source.size());
    EXPECT_EQ(clean.damage.skipped_frames + clean.damage.damaged_frames + clean.damage.samples_left_out, 0u);
    EXPECT_EQ(clean.damage.cut_short, 0);

    const struct {
        const char *what;
        const fixture::Bytes &bytes;
        int code;
        bool lost;  // frames lost in the middle
    } cases[] = {
        {"cut short", cut, TARAMIL2DEC_ERR_TRUNCATED, false},
        {"garbage in the middle", damaged, TARAMIL2DEC_ERR_DAMAGED, true},
        {"damaged and cut short", both, TARAMIL2DEC_ERR_TRUNCATED, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Read(c.bytes);
        EXPECT_EQ(o.code, c.code) << taramil2dec_error_text(o.code);
        EXPECT_GT(o.withCode, 0u);  // the code came with the last samples
        EXPECT_EQ(o.damage.cut_short, c.code == TARAMIL2DEC_ERR_TRUNCATED);
        // The reads give what the figures say, and up to the damage what the whole file
        // gives.
        EXPECT_EQ(o.pcm.size() / 2, o.info.length);
        EXPECT_TRUE(std::equal(o.pcm.begin(), o.pcm.begin() + ptrdiff_t(source.size() / 3), clean.pcm.begin()));
        if (c.lost) {
            // The garbage and the frames it broke: 8 or 9 frames of 1152 samples.
            EXPECT_GE(o.damage.skipped_frames, kGarbage / kFrameBytes);
            EXPECT_LE(o.damage.skipped_frames, kGarbage / kFrameBytes + 3);
            EXPECT_GE(o.damage.skipped_bytes, kGarbage - kFrameBytes);
            EXPECT_LE(o.damage.skipped_bytes, kGarbage + 2 * kFrameBytes);
            EXPECT_EQ(o.damage.samples_left_out,
                      (o.damage.skipped_frames + o.damage.damaged_frames) * 1152u);
            // The sound after the damage is the whole file's, later by what was lost.
            const size_t lostSamples = clean.pcm.size() - (c.code == TARAMIL2DEC_ERR_TRUNCATED ? 0 : o.pcm.size());
            if (c.code == TARAMIL2DEC_ERR_DAMAGED) {
                EXPECT_EQ(lostSamples / 2, o.damage.samples_left_out);
                EXPECT_TRUE(std::equal(o.pcm.end() - 20000, o.pcm.end(), clean.pcm.end() - 20000));
            }
        } else {
            EXPECT_EQ(o.damage.skipped_frames + o.damage.damaged_frames + o.damage.samples_left_out, 0u);
        }
    }
}

}  // namespace
