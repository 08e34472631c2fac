// The playback thread answers late (a host's block-played callback that sleeps, a disk
// that freezes while a WAV file is written): the export gives up at its bound with
// ERR_Engine, a command the thread has not taken is withdrawn (never carried out after
// its caller gave up), a thread that ends late is joined at the next call, and from then
// on every export answers at once again with the state the engine is really in. The WAV
// file is complete with the sizes of what it holds once the disk thaws. Every step runs
// under a watchdog.
#include <gtest/gtest.h>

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

constexpr auto kHang = std::chrono::seconds(20);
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
    ASSERT_TRUE(WaitUntil("the first block played", [] { return CallbackPhase.load() == 1; }, 10s));

    int stopped = 0;
    const double lateMs = TimedMs("MPEG_Stop during the callback", [&] { stopped = MPEG_Stop(); });
    EXPECT_EQ(stopped, -1);
    EXPECT_EQ(MPEG_LastError(), ERR_Engine);
    EXPECT_GE(lateMs, kAnswerBoundMs - 50);
    EXPECT_LT(lateMs, kAnswerBoundMs + kBoundSlackMs);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Playing);

    // The stop that timed out is not carried out when the callback returns.
    ASSERT_TRUE(WaitUntil("the callback's end", [] { return CallbackPhase.load() == 2; }, 10s));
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
    ASSERT_TRUE(WaitUntil("a write held up", [&] { return files.Stalled() > 0; }, 10s));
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
    ASSERT_TRUE(WaitUntil("the end of the stream", [] { return MPEG_GetEndOfStream(); }, 10s));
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
    EXPECT_TRUE(WaitUntil("the thread's end", [] { return MPEG_GetPlayState() == PS_Opened; }, 5s));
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
    ASSERT_TRUE(WaitUntil("the end of the stream", [] { return MPEG_GetEndOfStream(); }, 10s));
    files.Freeze(StallingFiles::kWrites);
    bool ended = false;
    const double deinitMs = TimedMs("MPEG_Deinit on a frozen disk", [&] { ended = MPEG_Deinit(); });
    EXPECT_TRUE(ended);
    EXPECT_LT(deinitMs, kAnswerBoundMs + kBoundSlackMs);
    files.ThawAll();
    EXPECT_TRUE(WaitUntil("the file's completion", [&] { return fixture::CheckWav(wav, 44100).ok; }, 5s));
    ExpectCompleteWav(400 * 1152 * 4 - 16384);
    std::this_thread::sleep_for(200ms);  // the thread's last steps: releasing the engine
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    MPEG_SetInputFilename(in.c_str());
    ASSERT_EQ(MPEG_Open(), 0);
    ExpectUsable(in);
}

}  // namespace
