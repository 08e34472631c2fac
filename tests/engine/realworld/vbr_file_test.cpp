// A typical file of today: a 75 KB ID3v2 tag with a picture, a Xing frame, 155 frames of
// variable bitrate and an ID3v1 tag. It decodes to its reference, reports its length
// and its tag, and a seek lands on the frame that holds the time asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "realworld_support.h"

namespace {

using realworld::Bytes;

int16_t Sample(const Bytes &b, size_t index) {
    return int16_t(uint16_t(b[2 * index] | b[2 * index + 1] << 8));
}

struct Difference {
    size_t samples = 0;
    int max = 0;
    double rms = 0;
};

// Stereo PCM from sample frame `from` of `a` against `b` from `fromB`, to the shorter end.
Difference Compare(const Bytes &a, size_t from, const Bytes &b, size_t fromB) {
    Difference d;
    const size_t n = std::min(a.size() / 4 - std::min(a.size() / 4, from),
                              b.size() / 4 - std::min(b.size() / 4, fromB));
    double sum = 0;
    for (size_t i = 0; i < 2 * n; ++i) {
        const int diff = std::abs(Sample(a, 2 * from + i) - Sample(b, 2 * fromB + i));
        d.max = std::max(d.max, diff);
        sum += double(diff) * diff;
    }
    d.samples = n;
    d.rms = n ? std::sqrt(sum / double(2 * n)) : 0;
    return d;
}

TEST(RealWorldVbrFile, DecodesToItsReferenceWithItsLengthTagAndFrameAccurateSeeks) {
    const std::string path = std::string(TARAMIL_VECTORS_DIR) + "/extra/vbr_v2_id3v2.mp3";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << "no stream at " << path;
    const Bytes reference =
        fixture::ReadFile(std::string(TARAMIL_VECTORS_DIR) + "/extra/vbr_v2_id3v2.pcm");
    fixture::TempDir dir;
    const std::string wav = dir.Path("vbr.wav");
    constexpr int kSpf = 1152;
    constexpr double kFrameMs = kSpf * 1000.0 / 44100;

    const realworld::Played whole = realworld::PlayWhole(path, wav);
    ASSERT_TRUE(whole.ok) << whole.problem;
    EXPECT_EQ(whole.openError, ERR_None);
    EXPECT_EQ(whole.rate, 44100);
    const size_t frames = whole.pcm.size() / (kSpf * 4);
    EXPECT_EQ(frames, 155u);
    EXPECT_EQ(whole.pcm.size(), reference.size());
    const Difference all = Compare(whole.pcm, 0, reference, 0);
    EXPECT_LE(all.max, 2);
    EXPECT_LE(all.rms, 1.0);
    EXPECT_NEAR(whole.lengthMs, 4049, 26);

    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(path.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    const MPEG_ID3Tag *tag = MPEG_GetID3Tag();
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(tag) + 3, "Test Title");
    EXPECT_STREQ(reinterpret_cast<const char *>(tag) + 33, "Test Artist");
    MPEG_Deinit();

    std::cout << "[ vbr file ] 155 frames expected, " << frames << " decoded; max " << all.max
              << ", RMS " << all.rms << "; length " << whole.lengthMs << " ms (4049 expected)\n";
    std::cout << "[ vbr file ] seek ms  frame wanted  frame played  position ms  max  RMS "
                 "(against the reference, from the frame after)\n";
    for (const double part : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(part);
        const uint32_t ms = uint32_t(part * whole.lengthMs);
        // The frame that holds the time is read by the seek; playback goes on with the
        // frame after it, and the position reported is that frame's time.
        const int wanted = int(ms / kFrameMs) + 1;
        const realworld::Seeked s = realworld::PlayAndSeek(path, wav, ms, whole.pcm, kSpf, wanted);
        ASSERT_TRUE(s.ok) << s.problem;
        EXPECT_EQ(s.landed, wanted);
        EXPECT_GE(s.positionMs, int(wanted * kFrameMs));
        EXPECT_LT(s.positionMs, int((wanted + 40) * kFrameMs));
        // From the second frame after the seek on, the decoder's state is that of an
        // uninterrupted playback: the reference to within its rounding.
        const size_t after = s.junction / 4 + kSpf;
        const Difference d = Compare(s.pcm, after, reference, size_t(s.landed + 1) * kSpf);
        EXPECT_EQ(d.samples, size_t(155 - s.landed - 1) * kSpf);
        EXPECT_LE(d.max, 2);
        EXPECT_LE(d.rms, 1.0);
        // Against the whole playback the synthesis may round differently (it starts the
        // seek at another place in its history), never by more than the reference allows.
        const Difference own = Compare(s.pcm, after, whole.pcm, size_t(s.landed + 1) * kSpf);
        EXPECT_LE(own.max, 2);
        char line[160];
        std::snprintf(line, sizeof line, "[ vbr file ] %7u  %12d  %12d  %11d  %3d  %.3f\n", ms,
                      wanted, s.landed, s.positionMs, d.max, d.rms);
        std::cout << line;
    }
}

}  // namespace
