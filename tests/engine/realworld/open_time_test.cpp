// Opening a one-hour file stays quick although its frames are counted at the open (for
// an exact length): the measured times are printed; the bound is generous so that the
// test holds on a busy machine and under the sanitizers. With a Xing frame the open
// takes the frame count from it without waiting, and the frames are counted meanwhile
// for the seeks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <string>

#include "realworld_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using realworld::Bytes;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(RealWorldOpen, AOneHourFileOpensQuickly) {
    // 128 kbit/s, 44.1 kHz Layer III: 137813 frames of 417 or 418 bytes, 57.6 MB.
    const fixture::FrameParams params{3, 3, 9, 0, 0, 1, 0, false};
    const int frames = 137813;
    const double frameMs = 1152 * 1000.0 / 44100;
    fixture::TempDir dir;
    Bytes file;
    file.reserve(size_t(frames) * 418 + 1000);
    const Bytes unpadded = fixture::Frame(params);
    fixture::FrameParams p = params;
    p.padding = 1;
    const Bytes padded = fixture::Frame(p);
    for (int i = 0; i < frames; ++i) fixture::Append(file, i % 25 == 0 ? unpadded : padded);
    const std::string plain = dir.Write("hour.mp3", file);

    fixture::VbrFields fields;
    fields.frames = uint32_t(frames);
    fields.bytes = uint32_t(file.size() + 417);
    Bytes withXing = fixture::XingFrame(params, fields);
    fixture::Append(withXing, file);
    file.clear();
    file.shrink_to_fit();
    const std::string xing = dir.Write("hour-xing.mp3", withXing);
    withXing.clear();
    withXing.shrink_to_fit();

    for (const std::string &path : {plain, xing}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(path.c_str());
        MPEG_SetOutputMode(OP_None);  // decoded samples are dropped
        auto start = Clock::now();
        ASSERT_EQ(MPEG_Open(), 0);
        const double openMs = MsSince(start);
        EXPECT_EQ(MPEG_LastError(), ERR_None);
        EXPECT_LE(std::fabs(MPEG_GetLength() - frames * frameMs), frameMs);
        EXPECT_LT(openMs, 1000.0);

        // Seeks need playback, and the frames counted up to the target.
        ASSERT_EQ(MPEG_Play(), 0);
        start = Clock::now();
        EXPECT_TRUE(MPEG_Seek(uint32_t(59 * 60 * 1000)));
        const double firstSeekMs = MsSince(start);
        start = Clock::now();
        EXPECT_TRUE(MPEG_Seek(uint32_t(60 * 1000)));
        const double secondSeekMs = MsSince(start);
        EXPECT_EQ(MPEG_Stop(), 0);
        EXPECT_EQ(MPEG_Close(), 0);
        MPEG_Deinit();
        std::cout << "[ one hour ] " << (path == plain ? "no Xing frame:  " : "Xing frame:     ")
                  << "open " << openMs << " ms, first seek " << firstSeekMs
                  << " ms, second seek " << secondSeekMs << " ms\n";
        ::testing::Test::RecordProperty(path == plain ? "open_ms" : "open_xing_ms",
                                        std::to_string(openMs));
    }
}

}  // namespace
