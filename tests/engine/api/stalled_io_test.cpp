// The exports stay answerable whatever the files do: a file cut short (to half, or to
// nothing) while it plays ends the stream at its new end, with a stream failure for the
// host, without the playback thread spinning; a WAV name that is a pipe (by its own name
// or as /dev/fd/N), a device or a folder is refused at MPEG_Play at once; and Stop,
// Close and Deinit answer promptly while a WAV file is being written. Every step that
// could hang runs under a watchdog, which ends the run with a message instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"
#include "watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Watchdog;

constexpr auto kHang = std::chrono::seconds(20);  // a step this long is taken to hang

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU seconds the process (all its threads) has used so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs one export under a watchdog and gives how long it took, in ms.
double TimedCall(const std::string &what, const std::function<void()> &call) {
    Watchdog watchdog(what, kHang);
    const auto start = Clock::now();
    call();
    return MsSince(start);
}

// 192 kbit/s Layer II at 44.1 kHz: 626 bytes and 26.1 ms a frame.
const fixture::FrameParams kLayer2{3, 2, 10, 0, 0, 0, 0, false};

struct Shrink {
    const char *what;
    double keep;         // part of the file left
    double seekAt;       // part of the file played from (a seek), 0 for the start
};

class ShrinkingFile : public ::testing::TestWithParam<Shrink> {};

// The playback stands past the file's new end when the file is cut: the stream ends
// within about a frame (and the device's short queue), the stream failure is kept for
// the host, the waiting costs next to no CPU, and the exports answer at once after it.
TEST_P(ShrinkingFile, EndsTheStreamAtItsNewEnd) {
    const Shrink c = GetParam();
    fixture::TempDir dir;
    const fixture::Bytes stream = fixture::Stream(kLayer2, 1200);  // 31 s
    const std::string in = dir.Write("shrinking.mp2", stream);
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetOutputMode(OP_WaveMapper);  // played in real time: the cut comes while it plays
    MPEG_SetAudioBuffersize(8192);
    MPEG_SetAudioBuffers(4);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_LastError(), ERR_None);
    if (MPEG_Play() != 0) {
        MPEG_Deinit();
        GTEST_SKIP() << "no sound device";
    }
    if (c.seekAt > 0) {
        ASSERT_TRUE(MPEG_Seek(uint32_t(c.seekAt * MPEG_GetLength())));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(MPEG_GetEndOfStream(), false);

    std::filesystem::resize_file(in, uintmax_t(double(stream.size()) * c.keep));
    const auto cut = Clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    bool ended = false;
    {
        Watchdog watchdog(std::string("waiting for the end of a file cut to ") + c.what, kHang);
        while (!(ended = MPEG_GetEndOfStream()) && MsSince(cut) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double waitedMs = MsSince(cut);
    const double cores = (ProcessCpuSeconds() - cpuBefore) / (waitedMs / 1000.0);
    EXPECT_TRUE(ended) << "no end of stream";
    EXPECT_LT(waitedMs, 3000.0);
    EXPECT_LT(cores, 0.5) << "the engine spins while the file is cut short";
    EXPECT_EQ(MPEG_LastError(), ERR_Stream);

    const double seekMs = TimedCall("MPEG_Seek after the cut", [] { MPEG_Seek(1000); });
    int state = -1;
    const double stateMs = TimedCall("MPEG_GetPlayState after the cut", [&] { state = MPEG_GetPlayState(); });
    int stopped = -1;
    const double stopMs = TimedCall("MPEG_Stop after the cut", [&] { stopped = MPEG_Stop(); });
    int closed = -1;
    const double closeMs = TimedCall("MPEG_Close after the cut", [&] { closed = MPEG_Close(); });
    EXPECT_EQ(state, PS_Playing);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_LT(seekMs, 1000.0);
    EXPECT_LT(stateMs, 1000.0);
    EXPECT_LT(stopMs, 1000.0);
    EXPECT_LT(closeMs, 1000.0);
    MPEG_Deinit();
    std::cout << "[ shrink ] cut to " << c.what << ": end of stream after " << waitedMs
              << " ms, " << cores << " cores meanwhile; seek " << seekMs << " ms, state "
              << stateMs << " ms, stop " << stopMs << " ms, close " << closeMs << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(Cuts, ShrinkingFile,
                         ::testing::Values(Shrink{"half", 0.5, 0.8}, Shrink{"nothing", 0.0, 0.0}),
                         [](const auto &info) { return std::string(info.param.keep > 0 ? "Half" : "Empty"); });

// A name that is not a regular file can hold the writer for ever (a pipe nobody reads,
// a pipe without a reader already at the open) or is no place for a WAV file at all: it
// is refused at MPEG_Play with an output failure, at once, and the engine stays opened.
TEST(WavOutputNames, PipesDevicesAndFoldersAreRefusedAtOnce) {
    std::signal(SIGPIPE, SIG_IGN);  // a write into a pipe closed below fails, not kills
    fixture::TempDir dir;
    const std::string in = dir.Write("in.mp2", fixture::Stream(kLayer2, 400));
    const std::string lonelyFifo = dir.Path("no-reader.wav");
    ASSERT_EQ(mkfifo(lonelyFifo.c_str(), 0600), 0);
    const std::string readFifo = dir.Path("idle-reader.wav");
    ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
    const int fifoReader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);  // never reads
    ASSERT_GE(fifoReader, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);  // nobody reads its read end either

    const struct {
        const char *what;
        std::string name;
    } cases[] = {
        {"a FIFO without a reader", lonelyFifo},
        {"a FIFO whose reader never reads", readFifo},
        {"a pipe as /dev/fd/N", "/dev/fd/" + std::to_string(pipeEnds[1])},
        {"a pipe as /proc/self/fd/N", "/proc/self/fd/" + std::to_string(pipeEnds[1])},
        {"a device", "/dev/null"},
        {"a folder", dir.Path("")},
    };
    bool playedIntoAPipe = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(c.name.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_LastError(), ERR_None);
        int played = 0;
        const double ms = TimedCall(std::string("MPEG_Play into ") + c.what, [&] { played = MPEG_Play(); });
        EXPECT_EQ(played, -1);
        EXPECT_EQ(MPEG_LastError(), ERR_Output);
        EXPECT_EQ(MPEG_GetPlayState(), played == 0 ? PS_Playing : PS_Opened);
        EXPECT_LT(ms, 1000.0);
        std::cout << "[ wav name ] " << c.what << ": MPEG_Play " << (played == 0 ? "played" : "refused")
                  << " in " << ms << " ms\n";
        // Taken by mistake, the pipes are closed so that the writer's next write fails
        // instead of waiting for ever.
        if (played == 0) {
            playedIntoAPipe = true;
            close(fifoReader);
            close(pipeEnds[0]);
        }
        TimedCall(std::string("MPEG_Deinit after playing into ") + c.what, [] { MPEG_Deinit(); });
        if (playedIntoAPipe) break;
    }
    if (!playedIntoAPipe) {
        close(fifoReader);
        close(pipeEnds[0]);
    }
    close(pipeEnds[1]);
}

// Writing a WAV file at full speed, the playback thread still ends promptly for each of
// the calls that end it, and the file it leaves is complete.
TEST(WavOutputNames, StopCloseAndDeinitAnswerWhileAFileIsWritten) {
    fixture::TempDir dir;
    const std::string in = dir.Write("long.mp2", fixture::Stream(kLayer2, 12000));  // 5 min
    const struct {
        const char *what;
        std::function<void()> end;
    } cases[] = {
        {"MPEG_Stop", [] { EXPECT_EQ(MPEG_Stop(), 0); }},
        {"MPEG_Close", [] { EXPECT_EQ(MPEG_Close(), 0); }},
        {"MPEG_Deinit", [] { EXPECT_TRUE(MPEG_Deinit()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir.Path(std::string(c.what) + ".wav");
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(out.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_Play(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(MPEG_GetEndOfStream());  // still writing
        const double ms = TimedCall(std::string(c.what) + " while a WAV file is written", c.end);
        EXPECT_LT(ms, 1000.0);
        MPEG_Deinit();
        const fixture::WavCheck wav = fixture::CheckWav(out, 44100);
        EXPECT_TRUE(wav.ok) << wav.problem;
        std::cout << "[ wav file ] " << c.what << " while writing: " << ms << " ms, "
                  << wav.dataBytes << " bytes of PCM in the file\n";
    }
}

}  // namespace
