// Opening a one-hour file stays quick although its frames are counted at the open (for
// an exact length): the measured times are printed; the bound is generous so that the
// test holds on a busy machine and under the sanitizers. With a Xing frame the open
// takes the frame count from it without waiting, and the frames are counted meanwhile
// for the seeks. Whatever lies in front of the frames (a long chain of tags, a stretch of
// header words that no frame confirms, zeros) is passed at memory speed.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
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

// CPU time of the calling thread so far, in ms: what an open costs, apart from the waits
// of a busy machine.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// What may stand in front of the frames, however long, keeps the open short: the figures
// are printed (an open of a quarter of a second or less on a quiet machine); the bound
// only catches a stall (a chain of tags read ten bytes at a time took 10 to 20 s).
TEST(RealWorldOpen, WhatStandsInFrontOfTheFramesIsPassedAtMemorySpeed) {
    fixture::TempDir dir;
    const fixture::FrameParams layer2{3, 2, 10, 0, 0, 0, 0, false};
    const Bytes frames = fixture::Stream(layer2, 200);
    const struct {
        const char *what;
        std::function<std::string()> make;
        int error;  // what the open reports
    } cases[] = {
        {"50 MB of empty ID3v2 tags, then frames",
         [&] {
             const Bytes empty = fixture::Id3v2({});
             Bytes file;
             file.reserve((50u << 20) + frames.size());
             while (file.size() < (50u << 20)) fixture::Append(file, empty);
             fixture::Append(file, frames);
             return dir.Write("tag-chain.mp2", file);
         },
         ERR_None},
        {"1 MB of header words no frame confirms, then frames",
         [&] {
             // Layer III headers, four bytes apart, in front of a Layer II stream.
             Bytes file;
             while (file.size() < (1u << 20) - 4096) fixture::Append(file, {0xFF, 0xFB, 0x90, 0x64});
             fixture::Append(file, frames);
             return dir.Write("false-headers.mp2", file);
         },
         ERR_None},
        {"2 GB of zeros",
         [&] {
             const std::string path = dir.Write("zeros.mp3", {});
             std::filesystem::resize_file(path, 2ull << 30);  // sparse: no disk space
             return path;
         },
         ERR_Stream},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(path.c_str());
        MPEG_SetOutputMode(OP_None);
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        EXPECT_EQ(MPEG_Open(), 0);
        const double cpuMs = ThreadCpuMs() - cpuStart;
        const double openMs = MsSince(start);
        EXPECT_EQ(MPEG_LastError(), c.error);
        if (c.error == ERR_None) {
            EXPECT_EQ(MPEG_GetLayer(), 2);
            EXPECT_EQ(MPEG_GetLength(), int(200 * 1152 * 1000 / 44100));
        }
        EXPECT_LT(openMs, 5000.0);
        EXPECT_EQ(MPEG_Close(), 0);
        MPEG_Deinit();
        std::filesystem::remove(path);
        std::cout << "[ open ] " << c.what << ": " << openMs << " ms (" << cpuMs
                  << " ms of CPU on the calling thread)\n";
    }
}

}  // namespace
