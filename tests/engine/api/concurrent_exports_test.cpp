// The exports called from several host threads at once, as hosts do (a timer thread
// reading the position while the window's thread opens, plays and closes), while a
// block-played callback calls them too from the playback thread: calls run one after the
// other, nothing crashes, races (run under ThreadSanitizer in CI) or deadlocks (a
// watchdog ends the run with a message), and every call answers promptly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"
#include "watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Calls per host thread (the same under the sanitizers: the pauses between calls, not the
// calls, take most of the run).
constexpr int kCallsPerThread = 3000;

constexpr int kKinds = 24;
const char *const kNames[kKinds] = {
    "Open", "Play", "Stop", "Pause", "Resume", "Seek", "Close", "SetInputFilename",
    "SetWAVFilename", "SetOutputMode", "SetScaleFactor", "SetEqualizerValue", "SetEqualizer",
    "SetAudioBuffersize", "GetID3Tag", "GetLength", "GetBitrate", "GetFrequency",
    "GetAudioBufferLoad", "GetSubbandFloats", "GetPlayState", "GetEndOfStream", "LastError",
    "GetPosition"};

// The slowest single call of each export, in ms.
using Slowest = std::array<double, kKinds>;

// The output mode last chosen while no thread played (as far as a host thread can tell).
std::atomic<bool> DeviceChosen{false};

// One random export with plausible arguments; the slowest call of each kind is kept.
// Blocks come back from the device (and so reach the callback) only after tens of ms of
// playing: while the device is chosen, the calls that end a playback are made rarely,
// so that with any number of threads the device plays about a second between them.
void RandomCall(std::mt19937 &random, int threads, const std::string &in, const std::string &out,
                Slowest &slowest) {
    int kind = int(random() % kKinds);
    if ((kind == 2 || kind == 6) && DeviceChosen.load() && random() % uint32_t(100 * threads) != 0)
        kind = kKinds - 1;  // GetPosition instead
    const auto start = Clock::now();
    switch (kind) {
    case 0: MPEG_Open(); break;
    case 1: MPEG_Play(); break;
    case 2: MPEG_Stop(); break;
    case 3: MPEG_Pause(); break;
    case 4: MPEG_Resume(); break;
    case 5: MPEG_Seek(uint32_t(random() % 60000)); break;
    case 6: MPEG_Close(); break;
    case 7: MPEG_SetInputFilename(in.c_str()); break;
    case 8: MPEG_SetWAVFilename(out.c_str()); break;
    case 9: {
        // Mostly without a device: a device plays in real time, and is opened and closed
        // slowly; the callback needs it.
        const int modes[] = {OP_None, OP_WaveFile, OP_None, OP_WaveMapper};
        const int mode = modes[random() % 4];
        MPEG_SetOutputMode(mode);
        if (MPEG_GetPlayState() <= PS_Opened) DeviceChosen.store(mode == OP_WaveMapper);
        break;
    }
    case 10: MPEG_SetScaleFactor(int(random() % 40000)); break;
    case 11: MPEG_SetEqualizerValue(int(1 + random() % 32), int(random() % 300)); break;
    case 12: MPEG_SetEqualizer(int(random() % 2)); break;
    case 13: MPEG_SetAudioBuffersize(4096u << (random() % 3)); break;
    case 14: MPEG_GetID3Tag(); break;
    case 15: MPEG_GetLength(); break;
    case 16: MPEG_GetBitrate(); break;
    case 17: MPEG_GetFrequency(); break;
    case 18: MPEG_GetAudioBufferLoad(); break;
    case 19: MPEG_GetSubbandFloats(int(random() % 20)); break;
    case 20: MPEG_GetPlayState(); break;
    case 21: MPEG_GetEndOfStream(); break;
    case 22: MPEG_LastError(); break;
    default: MPEG_GetPosition(); break;
    }
    slowest[size_t(kind)] = std::max(slowest[size_t(kind)], Ms(Clock::now() - start));
    // Now and then the host does something else for a moment, as hosts do.
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
}

// The block-played callback of the stress test: it reads and steers the engine from the
// playback thread while the host threads call the exports. The calls that would wait for
// the playback thread itself (stop, close) are refused there.
std::atomic<int> StressCallbacks{0};
std::atomic<int> StressCallbackRefusals{0};

void StressCallback(void *, int *, int *, unsigned *, unsigned *) {
    thread_local std::mt19937 random(uint32_t(StressCallbacks.load()));
    ++StressCallbacks;
    MPEG_GetPosition();
    MPEG_GetAudioBufferLoad();
    MPEG_GetPlayState();
    MPEG_GetSubbandFloats(3);
    MPEG_SetScaleFactor(int(20000 + random() % 20000));
    switch (random() % 8) {
    case 0: MPEG_Seek(uint32_t(random() % 60000)); break;
    case 1: MPEG_Pause(); break;
    case 2: MPEG_Resume(); break;
    case 3:
        if (MPEG_Stop() == -1) ++StressCallbackRefusals;
        break;
    case 4:
        if (MPEG_Close() == -1) ++StressCallbackRefusals;
        break;
    default: break;
    }
    MPEG_LastError();
}

class ConcurrentExports : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentExports, RandomCallsFromSeveralThreads) {
    const int threads = GetParam();
    fixture::TempDir dir;
    const fixture::FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    const std::string in = dir.Write("stress.mp2", fixture::Stream(params, 3000, 3));
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetOutputMode(OP_None);
    MPEG_SetCallback(0, 1, &StressCallback);
    ASSERT_EQ(MPEG_LastError(), ERR_None);
    StressCallbacks = 0;
    DeviceChosen = false;

    std::vector<Slowest> slowest(size_t(threads), Slowest{});
    // The engine borrows the name a thread sets (it keeps the pointer): every name lives
    // until the engine is gone, not only while its thread runs.
    std::vector<std::string> outs;
    for (int t = 0; t < threads; ++t) outs.push_back(dir.Path("stress" + std::to_string(t) + ".wav"));
    std::vector<std::thread> workers;
    const auto begin = Clock::now();
    {
        // A deadlock shows as a run that does not end.
        testsupport::Watchdog watchdog(std::to_string(threads) + " threads calling the exports",
                                       std::chrono::minutes(5));
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                std::mt19937 random(uint32_t(1234 + t));
                for (int i = 0; i < kCallsPerThread; ++i)
                    RandomCall(random, threads, in, outs[size_t(t)], slowest[size_t(t)]);
            });
        }
        for (std::thread &w : workers) w.join();
        EXPECT_TRUE(MPEG_Deinit());
    }
    const double totalMs = Ms(Clock::now() - begin);
    Slowest worst{};
    for (const Slowest &s : slowest)
        for (int k = 0; k < kKinds; ++k) worst[size_t(k)] = std::max(worst[size_t(k)], s[size_t(k)]);
    const auto top = std::max_element(worst.begin(), worst.end());
    const char *topName = kNames[top - worst.begin()];
    std::cout << "[ threads  ] " << threads << " threads x " << kCallsPerThread << " calls in "
              << totalMs << " ms, " << StressCallbacks.load() << " callbacks; slowest call "
              << topName << " " << *top << " ms; slowest Play " << worst[1] << " ms, Stop "
              << worst[2] << " ms, Seek " << worst[5] << " ms, Close " << worst[6] << " ms\n";
    ::testing::Test::RecordProperty("slowest_ms", std::to_string(*top));
    // Answered promptly (a generous bound: the sanitizers slow everything down, and a call
    // waits for the calls queued before it: with 8 threads, up to 7 opens and plays).
    EXPECT_LT(*top, threads <= 4 ? 1000.0 : 2000.0) << topName;
}

INSTANTIATE_TEST_SUITE_P(Threads, ConcurrentExports, ::testing::Values(2, 4, 8));

// The block-played callback runs on the playback thread: it may read and steer the
// engine through the exports while the host's thread calls them too. The calls that
// would wait for the playback thread itself are refused there.
std::atomic<int> CallbackCalls{0};
std::atomic<int> RefusedStops{0};

void CallingCallback(void *, int *, int *, unsigned *, unsigned *) {
    ++CallbackCalls;
    MPEG_GetPosition();
    MPEG_GetAudioBufferLoad();
    MPEG_SetScaleFactor(30000);
    MPEG_Seek(100);
    if (MPEG_Stop() == -1 && MPEG_LastError() == ERR_Engine) ++RefusedStops;
}

TEST(ConcurrentExportsCallback, ACallbackMayCallTheExports) {
    fixture::TempDir dir;
    const fixture::FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    const std::string in = dir.Write("callback.mp2", fixture::Stream(params, 100));
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetOutputMode(OP_WaveMapper);
    MPEG_SetAudioBuffersize(4096);
    MPEG_SetAudioBuffers(2);
    MPEG_SetCallback(0, 1, &CallingCallback);
    ASSERT_EQ(MPEG_Open(), 0);
    if (MPEG_Play() != 0) {
        MPEG_Deinit();
        GTEST_SKIP() << "no sound device";
    }
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (CallbackCalls < 10 && Clock::now() < until) {
        MPEG_GetPosition();
        MPEG_GetPlayState();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    const auto start = Clock::now();
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_LT(Ms(Clock::now() - start), 1000.0);
    EXPECT_GE(CallbackCalls.load(), 10);
    EXPECT_EQ(RefusedStops.load(), CallbackCalls.load());
    EXPECT_TRUE(MPEG_Deinit());
}

}  // namespace
