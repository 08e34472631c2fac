// The playback thread answers late (a host's block-played callback that sleeps, a disk
// that freezes while a WAV file is written): the export gives up at its bound with
// ERR_Engine, a command the thread has not taken is withdrawn (never carried out after
// its caller gave up), a thread that ends late is joined at the next call, and from then
// on every export answers at once again with the state the engine is really in. The WAV
// file is complete with the sizes of what it holds once the disk thaws. Every step runs
// under a watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_access.h"
#include "taramil2.h"
#include "../input/mpeg_fixture.h"
#include "stalling_files.h"
#include "watchdog.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::StallingFiles;
using testsupport::Watchdog;

constexpr auto kHang = std::chrono::seconds(90);
// The bound an export that waits for the playback thread keeps (2 s), with room for a
// loaded machine.
constexpr double kAnswerBoundMs = 2000.0;
constexpr double kBoundSlackMs = 600.0;
// What an export that needs nothing from a stalled thread takes at most.
constexpr double kPromptMs = 1000.0;

// 192 kbit/s Layer II at 44.1 kHz: 26.1 ms a frame.
const fixture::FrameParams kLayer2{3, 2, 10, 0, 0, 0, 0, false};

double TimedMs(const std::string &what, const std::function<void()> &call) {
    Watchdog watchdog(what, kHang);
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool WaitUntil(const std::string &what, const std::function<bool()> &done, std::chrono::milliseconds limit) {
    Watchdog watchdog(what, kHang);
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Open, play, stop and close answer at once and succeed: the engine is usable again.
void ExpectUsable(const std::string &in) {
    int result = -1;
    EXPECT_LT(TimedMs("MPEG_Close", [&] { result = MPEG_Close(); }), kPromptMs);
    EXPECT_EQ(result, 0);
    MPEG_SetInputFilename(in.c_str());
    EXPECT_LT(TimedMs("MPEG_Open", [&] { result = MPEG_Open(); }), kPromptMs);
    EXPECT_EQ(result, 0);
    EXPECT_LT(TimedMs("MPEG_Play", [&] { result = MPEG_Play(); }), kPromptMs);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    EXPECT_LT(TimedMs("MPEG_Stop", [&] { result = MPEG_Stop(); }), kPromptMs);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
    EXPECT_LT(TimedMs("MPEG_Close", [&] { result = MPEG_Close(); }), kPromptMs);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Ready);
}

// 0: not called yet, 1: asleep in its first call, 2: woken.
std::atomic<int> CallbackPhase{0};

void TARAMIL2_CALL SleepsOnce(void *, int *, int *, unsigned int *, unsigned int *) {
    int expected = 0;
    if (!CallbackPhase.compare_exchange_strong(expected, 1)) return;
    std::this_thread::sleep_for(3s);
    CallbackPhase.store(2);
}

// The host's callback sleeps 3 s in the playback thread while the host stops: the stop
// fails at its bound, is withdrawn (the thread plays on once the callback returns), and
// the next stop, close, open and play answer at once.
TEST(LateAnswer, ACallbackThatSleepsDoesNotStickTheEngine) {
    CallbackPhase.store(0);
    fixture::TempDir dir;
    const std::string in = dir.Write("in.mp2", fixture::Stream(kLayer2, 1200));  // 31 s
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetCallback(0, 1, SleepsOnce);
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetOutputMode(OP_WaveMapper);
    MPEG_SetAudioBuffersize(8192);
    MPEG_SetAudioBuffers(4);
    ASSERT_EQ(MPEG_Open(), 0);
    if (MPEG_Play() != 0) {
        MPEG_Deinit();
        GTEST_SKIP() << "no sound device";
    }
    ASSERT_TRUE(WaitUntil("the first block played", [] { return CallbackPhase.load() == 1; }, 60s));

    int stopped = 0;
    const double lateMs = TimedMs("MPEG_Stop during the callback", [&] { stopped = MPEG_Stop(); });
    EXPECT_EQ(stopped, -1);
    EXPECT_EQ(MPEG_LastError(), ERR_Engine);
    EXPECT_GE(lateMs, kAnswerBoundMs - 50);
    EXPECT_LT(lateMs, kAnswerBoundMs + kBoundSlackMs);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);

    // The stop that timed out is not carried out when the callback returns.
    ASSERT_TRUE(WaitUntil("the callback's end", [] { return CallbackPhase.load() == 2; }, 60s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    EXPECT_FALSE(MPEG_GetEndOfStream());
    int paused = 0;
    EXPECT_LT(TimedMs("MPEG_Pause after the callback", [&] { paused = MPEG_Pause(); }), kPromptMs);
    EXPECT_TRUE(paused);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Paused);

    const double stopMs = TimedMs("MPEG_Stop after the callback", [&] { stopped = MPEG_Stop(); });
    EXPECT_EQ(stopped, 0);
    EXPECT_LT(stopMs, kPromptMs);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
    ExpectUsable(in);
    MPEG_Deinit();
    std::cout << "[ late ] sleeping callback: stop " << lateMs << " ms (bound), next stop "
              << stopMs << " ms\n";
}

class FrozenDisk : public ::testing::Test {
protected:
    void SetUp() override { files.Install(); }
    void TearDown() override {
        files.ThawAll();
        MPEG_Deinit();
        files.Remove();
    }
    // Plays `frames` of Layer II into a WAV file.
    void StartPlaying(int frames) {
        in = dir.Write("in.mp2", fixture::Stream(kLayer2, frames));
        wav = dir.Path("out.wav");
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        ASSERT_EQ(MPEG_Open(), 0);
        ASSERT_EQ(MPEG_Play(), 0);
    }
    // The WAV file is complete: sizes of what it holds, `least` PCM bytes or more.
    void ExpectCompleteWav(uint32_t least) {
        const auto check = fixture::CheckWav(wav, 44100);
        EXPECT_TRUE(check.ok) << check.problem;
        EXPECT_GE(check.dataBytes, least);
    }

    StallingFiles files;
    fixture::TempDir dir;
    std::string in, wav;
};

// The disk freezes while the thread writes: the stop fails at its bound and is
// withdrawn; once the disk thaws the next stop completes the file at once.
TEST_F(FrozenDisk, WhileTheFileIsWritten) {
    StartPlaying(20000);  // 8.7 min: far longer to decode than the freeze comes after
    files.Freeze(StallingFiles::kWrites);
    ASSERT_TRUE(WaitUntil("a write held up", [&] { return files.Stalled() > 0; }, 60s));
    int stopped = 0;
    const double lateMs = TimedMs("MPEG_Stop on a frozen disk", [&] { stopped = MPEG_Stop(); });
    EXPECT_EQ(stopped, -1);
    EXPECT_EQ(MPEG_LastError(), ERR_Engine);
    EXPECT_LT(lateMs, kAnswerBoundMs + kBoundSlackMs);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    int state = 0;
    EXPECT_LT(TimedMs("MPEG_GetPlayState on a frozen disk", [&] { state = MPEG_GetPlayState(); }), kPromptMs);
    std::this_thread::sleep_for(1700ms);  // frozen 3.7 s in all
    files.ThawAll();

    const double stopMs = TimedMs("MPEG_Stop after the thaw", [&] { stopped = MPEG_Stop(); });
    EXPECT_EQ(stopped, 0);
    EXPECT_LT(stopMs, kPromptMs);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Opened);
    ExpectCompleteWav(1);
    ExpectUsable(in);
    std::cout << "[ late ] disk frozen while writing: stop " << lateMs << " ms (bound), next stop "
              << stopMs << " ms\n";
}

// The disk freezes after the stream's end, when the stop writes the file's last bytes
// and its sizes: the stop is held no longer than its bound; the thread completes the
// file once the disk thaws and ends, and the next call finds the engine stopped.
TEST_F(FrozenDisk, WhileTheStopCompletesTheFile) {
    StartPlaying(400);  // 10 s, 1.8 MB of PCM
    ASSERT_TRUE(WaitUntil("the end of the stream", [] { return MPEG_GetEndOfStream(); }, 60s));
    files.Freeze(StallingFiles::kWrites);
    int stopped = 0;
    const double lateMs = TimedMs("MPEG_Stop on a frozen disk", [&] { stopped = MPEG_Stop(); });
    EXPECT_EQ(stopped, -1);
    EXPECT_EQ(MPEG_LastError(), ERR_Engine);
    EXPECT_LT(lateMs, kAnswerBoundMs + kBoundSlackMs);
    int closed = 0;
    const double closeMs = TimedMs("MPEG_Close on a frozen disk", [&] { closed = MPEG_Close(); });
    EXPECT_EQ(closed, -1);
    EXPECT_LT(closeMs, kAnswerBoundMs + kBoundSlackMs);
    std::this_thread::sleep_for(1000ms);
    files.ThawAll();

    // The thread ends by itself once its writes are through; the play state says so.
    EXPECT_TRUE(WaitUntil("the thread's end", [] { return MPEG_GetPlayState() == PS_Opened; }, 30s));
    ExpectCompleteWav(400 * 1152 * 4 - 16384);
    ExpectUsable(in);
    std::cout << "[ late ] disk frozen at the stop: stop " << lateMs << " ms, close " << closeMs
              << " ms (bounds)\n";
}

// MPEG_Deinit while the disk is frozen: it returns at the bound, the thread completes the
// file when the disk thaws and releases the engine itself (ASan finds no leak), and a new
// engine works at once.
TEST_F(FrozenDisk, DeinitLeavesTheThreadToReleaseTheEngine) {
    StartPlaying(400);
    ASSERT_TRUE(WaitUntil("the end of the stream", [] { return MPEG_GetEndOfStream(); }, 60s));
    files.Freeze(StallingFiles::kWrites);
    bool ended = false;
    const double deinitMs = TimedMs("MPEG_Deinit on a frozen disk", [&] { ended = MPEG_Deinit(); });
    EXPECT_TRUE(ended);
    EXPECT_LT(deinitMs, kAnswerBoundMs + kBoundSlackMs);
    files.ThawAll();
    EXPECT_TRUE(WaitUntil("the file's completion", [&] { return fixture::CheckWav(wav, 44100).ok; }, 30s));
    ExpectCompleteWav(400 * 1152 * 4 - 16384);
    std::this_thread::sleep_for(200ms);  // the thread's last steps: releasing the engine
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    MPEG_SetInputFilename(in.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    ExpectUsable(in);
}

// Reads that stall (a file on a hung network mount) in the middle of the file, held up
// to 30 s: the tags at its ends and the first frames still read.
class StalledReads : public FrozenDisk {
protected:
    static constexpr int kFrames = 16000;  // 10 MB, 7 min
    void FreezeMiddle(uint64_t from) {
        const uint64_t size = uint64_t(kFrames) * 626;
        files.Freeze(StallingFiles::kReads, from, size - 64 * 1024);
    }
};

// The index walk's read stalls: the open answers after its own wait (200 ms), and the
// close, another open and the end of the engine leave the walk to end on its own with
// the stream it shares, instead of waiting for its read.
TEST_F(StalledReads, TheIndexWalkHoldsUpNoExport) {
    in = dir.Write("in.mp2", fixture::Stream(kLayer2, kFrames));
    FreezeMiddle(1 << 20);
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    double slowest = 0;
    auto timed = [&](const char *what, const std::function<void()> &call) {
        const double ms = TimedMs(what, call);
        EXPECT_LT(ms, kPromptMs) << what;
        slowest = std::max(slowest, ms);
    };
    int result = -1;
    timed("MPEG_Open", [&] { result = MPEG_Open(); });
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(WaitUntil("the walk's stalled read", [&] { return files.Stalled() > 0; }, 30s));
    timed("MPEG_GetLength", [&] { result = MPEG_GetLength(); });
    EXPECT_GT(result, 0);  // estimated meanwhile
    timed("MPEG_Close", [&] { result = MPEG_Close(); });
    EXPECT_EQ(result, 0);
    timed("MPEG_Open again", [&] { result = MPEG_Open(); });
    EXPECT_EQ(result, 0);
    timed("MPEG_Close again", [&] { result = MPEG_Close(); });
    EXPECT_EQ(result, 0);
    timed("MPEG_Open a third time", [&] { result = MPEG_Open(); });
    bool ended = false;
    timed("MPEG_Deinit", [&] { ended = MPEG_Deinit(); });
    EXPECT_TRUE(ended);
    files.ThawAll();
    // The walks left on their own end now and release their streams.
    std::this_thread::sleep_for(300ms);
    std::cout << "[ stall ] index walk's read: slowest export " << slowest << " ms\n";
}

// The playback thread's read stalls too: the read-outs and the settings answer at once;
// the calls that need the thread's answer (pause, seek, stop, close, the end of the
// engine) fail at their bound with ERR_Engine; once the reads go on, the thread carries
// out the end, completes the WAV file and releases the engine, and a new one works.
TEST_F(StalledReads, ThePlaybackThreadsReadHoldsUpNoExportPastItsBound) {
    in = dir.Write("in.mp2", fixture::Stream(kLayer2, kFrames));
    wav = dir.Path("out.wav");
    FreezeMiddle(2 << 20);
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(WaitUntil("both reads stalled", [&] { return files.Stalled() >= 2; }, 60s));

    double slowestPrompt = 0, slowestBound = 0;
    auto prompt = [&](const char *what, const std::function<void()> &call) {
        const double ms = TimedMs(what, call);
        EXPECT_LT(ms, kPromptMs) << what;
        slowestPrompt = std::max(slowestPrompt, ms);
    };
    auto bounded = [&](const char *what, const std::function<void()> &call) {
        const double ms = TimedMs(what, call);
        EXPECT_LT(ms, kAnswerBoundMs + kBoundSlackMs) << what;
        slowestBound = std::max(slowestBound, ms);
        EXPECT_EQ(MPEG_LastError(), ERR_Engine) << what;
    };
    int result = 0;
    prompt("MPEG_GetPlayState", [&] { result = MPEG_GetPlayState(); });
    EXPECT_EQ(result, PS_Playing);
    prompt("MPEG_GetPosition", [&] { MPEG_GetPosition(); });
    prompt("MPEG_GetLength", [&] { MPEG_GetLength(); });
    prompt("MPEG_GetEndOfStream", [&] { MPEG_GetEndOfStream(); });
    prompt("MPEG_SetScaleFactor", [&] { MPEG_SetScaleFactor(16384); });
    prompt("MPEG_GetID3Tag", [&] { MPEG_GetID3Tag(); });
    bounded("MPEG_Pause", [&] { result = MPEG_Pause(); });
    EXPECT_FALSE(result);
    bounded("MPEG_Stop", [&] { result = MPEG_Stop(); });
    EXPECT_EQ(result, -1);
    bounded("MPEG_Close", [&] { result = MPEG_Close(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);
    bool ended = false;
    const double deinitMs = TimedMs("MPEG_Deinit", [&] { ended = MPEG_Deinit(); });
    EXPECT_TRUE(ended);
    EXPECT_LT(deinitMs, kAnswerBoundMs + kBoundSlackMs);
    slowestBound = std::max(slowestBound, deinitMs);

    files.ThawAll();
    EXPECT_TRUE(WaitUntil("the file's completion", [&] { return fixture::CheckWav(wav, 44100).ok; }, 30s));
    std::this_thread::sleep_for(300ms);  // the thread's last steps: releasing the engine
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    ExpectUsable(in);
    std::cout << "[ stall ] playback thread's read: slowest prompt export " << slowestPrompt
              << " ms, slowest export waiting for the thread " << slowestBound << " ms (bound 2000)\n";
}

}  // namespace
