// Files that are not plain audio files, through the exports: a pipe, a folder and a
// device are refused at once; a file whose audio ends early in a long stretch without
// frames opens promptly, and stop, seek, close and deinit answer promptly while the
// engine searches that stretch. The measured times are printed; the bounds are generous
// so that the test holds on a busy machine and under the sanitizers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "realworld_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(SpecialFiles, PipesFoldersAndDevicesAreRefusedAtOnce) {
    fixture::TempDir dir;
    const std::string fifo = dir.Path("pipe.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, dir.Path(""), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(path.c_str());
        const auto start = Clock::now();
        EXPECT_EQ(MPEG_Open(), 0);
        const double ms = MsSince(start);
        EXPECT_EQ(MPEG_LastError(), ERR_Stream);
        EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
        EXPECT_LT(ms, 1000.0);  // a pipe without a writer must not hold the open
        EXPECT_EQ(MPEG_Close(), 0);
        MPEG_Deinit();
        std::cout << "[ special ] " << path << ": refused in " << ms << " ms\n";
    }
}

// 4 KB of frames, then nothing but zeros to 512 MB (a sparse file: no disk space).
class LongJunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fixture::FrameParams params{3, 3, 9, 0, 0, 1, 0, false};
        path = dir.Write("mostly-empty.mp3", fixture::Stream(params, 10));
        std::filesystem::resize_file(path, kFileBytes);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(path.c_str());
        MPEG_SetOutputMode(OP_None);
        const auto start = Clock::now();
        ASSERT_EQ(MPEG_Open(), 0);
        openMs = MsSince(start);
        ASSERT_EQ(MPEG_LastError(), ERR_None);
    }
    void TearDown() override { MPEG_Deinit(); }

    static constexpr uint64_t kFileBytes = 512ull << 20;
    fixture::TempDir dir;
    std::string path;
    double openMs = 0;
};

TEST_F(LongJunkTest, OpensPromptlyAndEveryCallAnswersWhileTheEngineSearches) {
    EXPECT_LT(openMs, 1000.0);
    // Played past the 10 frames, the engine searches the zeros for more frames.
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(MPEG_Seek(200));  // among the ten frames
    auto start = Clock::now();
    EXPECT_FALSE(MPEG_Seek(100000));  // past the part of the file known to hold frames
    const double seekMs = MsSince(start);
    start = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    const double stopMs = MsSince(start);
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    start = Clock::now();
    EXPECT_EQ(MPEG_Close(), 0);  // stops first, and ends the counting of the frames
    const double closeMs = MsSince(start);
    EXPECT_LT(seekMs, 1000.0);
    EXPECT_LT(stopMs, 1000.0);
    EXPECT_LT(closeMs, 1000.0);
    std::cout << "[ long junk ] 512 MB: open " << openMs << " ms, seek " << seekMs
              << " ms, stop " << stopMs << " ms, close " << closeMs << " ms\n";
}

// Voluntary context switches of all the process's threads so far.
long ProcessSwitches() {
    long total = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        const std::string key = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, key.size(), key) == 0) total += std::stol(line.substr(key.size()));
    }
    return total;
}

// A seek past the known frames waits for the counting of the frames until it stalls in
// the zeros; meanwhile the playback thread, which gave way to it, sleeps until the seek
// is done rather than looking again every few hundred microseconds.
TEST_F(LongJunkTest, APlaybackThreadGivingWayToASeekSleeps) {
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // searching the zeros
    const long before = ProcessSwitches();
    const auto start = Clock::now();
    EXPECT_FALSE(MPEG_Seek(100000));
    const double ms = MsSince(start);
    const long switches = ProcessSwitches() - before;
    std::cout << "[ long junk ] a seek of " << ms << " ms: " << switches
              << " context switches meanwhile\n";
    EXPECT_LE(switches, 30);
    EXPECT_EQ(MPEG_Stop(), 0);
}

TEST_F(LongJunkTest, DeinitWhilePlayingAnswers) {
    ASSERT_EQ(MPEG_Play(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = Clock::now();
    EXPECT_TRUE(MPEG_Deinit());
    EXPECT_LT(MsSince(start), 1000.0);
}

TEST_F(LongJunkTest, PlaysToTheEndOfTheFile) {
    // The ten frames, then the search through the zeros reaches the end of the file.
    ASSERT_EQ(MPEG_Play(), 0);
    const auto start = Clock::now();
    while (!MPEG_GetEndOfStream() && MsSince(start) < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(MPEG_GetEndOfStream());
    EXPECT_EQ(MPEG_GetPosition(), int(10 * 1152 * 1000 / 44100));
    EXPECT_EQ(MPEG_Stop(), 0);
    // By now the frames are counted: the length is that of the ten frames.
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (MPEG_GetLength() != int(10 * 1152 * 1000 / 44100) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(MPEG_GetLength(), int(10 * 1152 * 1000 / 44100));
    EXPECT_EQ(MPEG_Close(), 0);
}

}  // namespace
