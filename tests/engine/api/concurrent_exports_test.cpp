// The exports called from several host threads at once, as hosts do (a timer thread
// reading the position while the window's thread opens, plays and closes), while a
// block-played callback calls them too from the playback thread: calls run one after the
// other, nothing crashes, races (run under ThreadSanitizer in CI) or deadlocks (a
// watchdog ends the run with a message), and every call answers promptly and with an
// answer one of the engine's states allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"
#include "watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What the stream of the test gives while a file is open; a call made while none is open
// answers -1 instead (the state may change between any two calls of other threads).
struct OpenFigures {
    int lengthMs = 0;
    int bitrate = 0;
    int frequency = 0;
    int bufferSize = 0;  // the block size MPEG_Init sets
};

// Calls per host thread (the same under the sanitizers: the pauses between calls, not the
// calls, take most of the run).
constexpr int kCallsPerThread = 3000;

constexpr int kKinds = 28;
constexpr int kPlay = 1, kStop = 2, kSeek = 5, kClose = 6, kGetPosition = kKinds - 1;

// The slowest single call of each kind, in ms, and the name of each kind.
struct Slowest {
    std::array<double, kKinds> ms{};
    std::array<const char *, kKinds> names{};
};

// The output mode last chosen while no thread played (as far as a host thread can tell).
std::atomic<bool> DeviceChosen{false};

// One random export with plausible arguments; the slowest call of each kind is kept.
// Returns what was wrong with the call's answer for every state it could have met
// (Ready, Opened, Playing, Paused), or nothing. Blocks come back from the device (and so
// reach the callback) only after tens of ms of playing: while the device is chosen, the
// calls that end a playback are made rarely, so that with any number of threads the
// device plays about a second between them.
std::string RandomCall(std::mt19937 &random, int threads, const std::string &in,
                       const std::string &out, const OpenFigures &open, Slowest &slowest) {
    int kind = int(random() % kKinds);
    if ((kind == kStop || kind == kClose) && DeviceChosen.load() &&
        random() % uint32_t(100 * threads) != 0)
        kind = kGetPosition;
    const char *name = "";
    std::string problem;
    auto expect = [&](bool ok, const std::string &what) {
        if (!ok && problem.empty()) problem = std::string(name) + ": " + what;
    };
    auto oneOf = [](int v, std::initializer_list<int> allowed) {
        return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
    };
    const auto start = Clock::now();
    switch (kind) {
    case 0: { name = "Open"; const int r = MPEG_Open(); expect(r == 0, "returned " + std::to_string(r)); break; }
    case 1: { name = "Play"; const int r = MPEG_Play(); expect(oneOf(r, {0, -1}), "returned " + std::to_string(r)); break; }
    case 2: { name = "Stop"; const int r = MPEG_Stop(); expect(oneOf(r, {0, -1}), "returned " + std::to_string(r)); break; }
    case 3: name = "Pause"; MPEG_Pause(); break;
    case 4: name = "Resume"; MPEG_Resume(); break;
    case 5: name = "Seek"; MPEG_Seek(uint32_t(random() % 60000)); break;
    case 6: { name = "Close"; const int r = MPEG_Close(); expect(oneOf(r, {0, -1}), "returned " + std::to_string(r)); break; }
    case 7: name = "SetInputFilename"; MPEG_SetInputFilename(in.c_str()); break;
    case 8: name = "SetWAVFilename"; MPEG_SetWAVFilename(out.c_str()); break;
    case 9: {
        name = "SetOutputMode";
        // Mostly without a device: a device plays in real time, and is opened and closed
        // slowly; the callback needs it.
        const int modes[] = {OP_None, OP_WaveFile, OP_None, OP_WaveMapper};
        const int mode = modes[random() % 4];
        MPEG_SetOutputMode(mode);
        if (MPEG_GetPlayState() <= PS_Opened) DeviceChosen.store(mode == OP_WaveMapper);
        break;
    }
    case 10: name = "SetScaleFactor"; MPEG_SetScaleFactor(int(random() % 40000)); break;
    case 11: name = "SetEqualizerValue"; MPEG_SetEqualizerValue(int(1 + random() % 32), int(random() % 300)); break;
    case 12: name = "SetEqualizer"; MPEG_SetEqualizer(int(random() % 2)); break;
    case 13: name = "SetAudioBuffersize"; MPEG_SetAudioBuffersize(4096u << (random() % 3)); break;
    case 14: {
        name = "GetID3Tag";
        // The stream has no tag: no tag at all, or one that is not "TAG".
        const MPEG_ID3Tag *tag = MPEG_GetID3Tag();
        expect(tag == nullptr || std::string(tag->tag, 3) != "TAG", "a tag the file does not have");
        break;
    }
    case 15: {
        name = "GetLength";
        // Counted from the frames, or estimated from the file size and one frame's
        // length before that: within 1 % of the count either way.
        const int r = MPEG_GetLength();
        expect(r == -1 || std::abs(r - open.lengthMs) <= open.lengthMs / 100,
               "returned " + std::to_string(r));
        break;
    }
    case 16: { name = "GetBitrate"; const int r = MPEG_GetBitrate(); expect(oneOf(r, {-1, open.bitrate}), "returned " + std::to_string(r)); break; }
    case 17: { name = "GetFrequency"; const int r = MPEG_GetFrequency(); expect(oneOf(r, {-1, open.frequency}), "returned " + std::to_string(r)); break; }
    case 18: {
        name = "GetAudioBufferLoad";
        const int r = MPEG_GetAudioBufferLoad();
        expect(r == -1 || (r >= 0 && r <= 100), "returned " + std::to_string(r));
        break;
    }
    case 19: {
        name = "GetSubbandFloats";
        const int index = int(random() % 20);
        const float r = MPEG_GetSubbandFloats(index);
        expect(std::isfinite(r) && (index < 18 || r == 0.0f),
               "index " + std::to_string(index) + " returned " + std::to_string(r));
        break;
    }
    case 20: { name = "GetPlayState"; const int r = MPEG_GetPlayState(); expect(r >= PS_Ready && r <= PS_Paused, "returned " + std::to_string(r)); break; }
    case 21: name = "GetEndOfStream"; MPEG_GetEndOfStream(); break;
    case 22: {
        name = "LastError";
        // Codes the calls above can leave; never the host-only code or an unknown one.
        const int r = MPEG_LastError();
        expect(oneOf(r, {ERR_None, ERR_Output, ERR_Memory, ERR_Engine, ERR_Stream, ERR_NotInitialised}),
               "returned " + std::to_string(r));
        break;
    }
    case 23: {
        name = "GetScaleFactor";
        const int r = MPEG_GetScaleFactor();  // 32768 from MPEG_Init, or one that was set
        expect(r == 32768 || (r >= 0 && r < 40000), "returned " + std::to_string(r));
        break;
    }
    case 24: {
        name = "GetEqualizerValue";
        const float r = MPEG_GetEqualizerValue(int(1 + random() % 32));  // whole hundreds
        expect(r == 0.0f || r == 1.0f || r == 2.0f, "returned " + std::to_string(r));
        break;
    }
    case 25: {
        name = "GetAudioBuffersize";
        const int r = MPEG_GetAudioBuffersize();
        expect(oneOf(r, {open.bufferSize, 4096, 8192, 16384}), "returned " + std::to_string(r));
        break;
    }
    case 26: { name = "GetLayer"; const int r = MPEG_GetLayer(); expect(oneOf(r, {-1, 2}), "returned " + std::to_string(r)); break; }
    default: {
        name = "GetPosition";
        const int r = MPEG_GetPosition();
        expect(r == -1 || (r >= 0 && r <= open.lengthMs + open.lengthMs / 100),
               "returned " + std::to_string(r));
        break;
    }
    }
    slowest.ms[size_t(kind)] = std::max(slowest.ms[size_t(kind)], Ms(Clock::now() - start));
    slowest.names[size_t(kind)] = name;
    // Now and then the host does something else for a moment, as hosts do.
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    return problem;
}

// The block-played callback of the stress test: it reads and steers the engine from the
// playback thread while the host threads call the exports. The calls that would wait for
// the playback thread itself (stop, close) are refused there.
std::atomic<int> StressCallbacks{0};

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
    case 3: MPEG_Stop(); break;
    case 4: MPEG_Close(); break;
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
    // The figures of the open file, taken alone first.
    OpenFigures open;
    open.bufferSize = MPEG_GetAudioBuffersize();
    ASSERT_EQ(MPEG_Open(), 0);
    open.lengthMs = MPEG_GetLength();
    open.bitrate = MPEG_GetBitrate();
    open.frequency = MPEG_GetFrequency();
    ASSERT_EQ(MPEG_Close(), 0);
    // 3000 frames of 1152 samples at 44.1 kHz, 192 kbit/s.
    EXPECT_NEAR(open.lengthMs, 3000 * 1152 * 1000.0 / 44100, 1.0);
    EXPECT_EQ(open.bitrate, 192000);
    EXPECT_EQ(open.frequency, 44100);

    MPEG_SetCallback(0, 1, &StressCallback);
    ASSERT_EQ(MPEG_LastError(), ERR_None);
    StressCallbacks = 0;
    DeviceChosen = false;

    std::vector<Slowest> slowest(static_cast<size_t>(threads));
    // The engine borrows the name a thread sets (it keeps the pointer): every name lives
    // until the engine is gone, not only while its thread runs.
    std::vector<std::string> outs;
    for (int t = 0; t < threads; ++t) outs.push_back(dir.Path("stress" + std::to_string(t) + ".wav"));
    // Each thread keeps the wrong answers it met; they are reported on this thread.
    std::vector<std::vector<std::string>> problems(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    const auto begin = Clock::now();
    // A deadlock shows as a run that does not end.
    testsupport::Watchdog watchdog(std::to_string(threads) + " threads calling the exports",
                                   std::chrono::minutes(5));
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(uint32_t(1234 + t));
            for (int i = 0; i < kCallsPerThread; ++i) {
                std::string problem = RandomCall(random, threads, in, outs[size_t(t)], open,
                                                 slowest[size_t(t)]);
                if (!problem.empty()) problems[size_t(t)].push_back(std::move(problem));
            }
        });
    }
    for (std::thread &w : workers) w.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_TRUE(problems[size_t(t)].empty())
            << "thread " << t << ": " << problems[size_t(t)].size() << " wrong answers, first "
            << problems[size_t(t)].front();
    }
    // The engine is still in one of its states and comes back to Ready.
    const int state = MPEG_GetPlayState();
    EXPECT_TRUE(state >= PS_Ready && state <= PS_Paused) << state;
    if (state >= PS_Playing) {
        EXPECT_EQ(MPEG_Stop(), 0);
    }
    if (MPEG_GetPlayState() == PS_Opened) {
        EXPECT_EQ(MPEG_Close(), 0);
    }
    EXPECT_EQ(MPEG_GetPlayState(), PS_Ready);
    EXPECT_TRUE(MPEG_Deinit());
    const double totalMs = Ms(Clock::now() - begin);
    Slowest worst;
    for (const Slowest &s : slowest)
        for (size_t k = 0; k < size_t(kKinds); ++k)
            if (s.ms[k] > worst.ms[k]) {
                worst.ms[k] = s.ms[k];
                worst.names[k] = s.names[k];
            }
    const size_t top = size_t(std::max_element(worst.ms.begin(), worst.ms.end()) - worst.ms.begin());
    const char *topName = worst.names[top] ? worst.names[top] : "";
    std::cout << "[ threads  ] " << threads << " threads x " << kCallsPerThread << " calls in "
              << totalMs << " ms, " << StressCallbacks.load() << " callbacks; slowest call "
              << topName << " " << worst.ms[top] << " ms; slowest Play " << worst.ms[kPlay]
              << " ms, Stop " << worst.ms[kStop] << " ms, Seek " << worst.ms[kSeek]
              << " ms, Close " << worst.ms[kClose] << " ms\n";
    ::testing::Test::RecordProperty("slowest_ms", std::to_string(worst.ms[top]));
    // Answered promptly (a generous bound: the sanitizers slow everything down, and a call
    // waits for the calls queued before it: with 8 threads, up to 7 opens and plays).
    EXPECT_LT(worst.ms[top], threads <= 4 ? 1000.0 : 2000.0) << topName;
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
    // While a file plays, a Stop answers -1 only when it is refused. Its error code is
    // not read back here: the code is the process's one word, and the host's read-outs,
    // called meanwhile on its own thread, store theirs in it too.
    if (MPEG_Stop() == -1) ++RefusedStops;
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

// The stream information calls read what the playback thread publishes: they answer at
// once while another thread's Stop holds the engine, waiting for a playback thread that
// is held up in the host's callback, and their answers are the stream's.
std::atomic<bool> CallbackHeld{false};
std::atomic<bool> CallbackReleased{false};

void HoldingCallback(void *, int *, int *, unsigned *, unsigned *) {
    if (CallbackHeld.exchange(true)) return;
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (!CallbackReleased && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ConcurrentExportsCallback, StreamInformationAnswersWhileAStopWaits) {
    fixture::TempDir dir;
    // 192 kbit/s Layer II, 44.1 kHz stereo: 100 frames of 1152 samples are 2612 ms.
    const fixture::FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    const std::string in = dir.Write("held.mp2", fixture::Stream(params, 100));
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetOutputMode(OP_WaveMapper);
    MPEG_SetAudioBuffersize(4096);
    MPEG_SetAudioBuffers(2);
    MPEG_SetCallback(0, 1, &HoldingCallback);
    ASSERT_EQ(MPEG_Open(), 0);
    if (MPEG_Play() != 0) {
        MPEG_Deinit();
        GTEST_SKIP() << "no sound device";
    }
    testsupport::Watchdog watchdog("the stream information during a held stop",
                                   std::chrono::seconds(20));
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!CallbackHeld && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(CallbackHeld.load());

    std::atomic<bool> stopped{false};
    int stopResult = -2;
    std::thread host([&] {
        stopResult = MPEG_Stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stop waits now

    struct Answer {
        const char *what;
        int (*call)();
        int expected;
    };
    const Answer answers[] = {
        {"MPEG_GetFrequency", &MPEG_GetFrequency, 44100},
        {"MPEG_GetBitrate", &MPEG_GetBitrate, 192000},
        {"MPEG_GetChannels", &MPEG_GetChannels, 0},
        {"MPEG_GetLayer", &MPEG_GetLayer, 2},
        {"MPEG_GetLength", &MPEG_GetLength, 2612},
    };
    double slowest = 0;
    for (const Answer &a : answers) {
        const auto start = Clock::now();
        EXPECT_EQ(a.call(), a.expected) << a.what;
        slowest = std::max(slowest, Ms(Clock::now() - start));
    }
    const int position = MPEG_GetPosition();
    EXPECT_GE(position, 0);
    EXPECT_LE(position, 2612);
    EXPECT_FALSE(stopped.load()) << "the callback was released before the calls were made";
    EXPECT_LT(slowest, 100.0);

    CallbackReleased = true;
    host.join();
    EXPECT_EQ(stopResult, 0);
    EXPECT_TRUE(MPEG_Deinit());
}

}  // namespace
