// The exports called from several host threads at once, as hosts do (a timer thread
// reading the position while the window's thread opens, plays and closes): calls run one
// after the other, nothing crashes or races (run under ThreadSanitizer in CI), every call
// answers promptly and with an answer one of the engine's states allows, and a
// block-played callback may itself call the exports.
#include <gtest/gtest.h>

#include <algorithm>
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

// One random export with plausible arguments; the slowest call's time is kept. Returns
// what was wrong with the call's answer for every state it could have met (Ready,
// Opened, Playing, Paused), or nothing.
std::string RandomCall(std::mt19937 &random, const std::string &in, const std::string &out,
                       const OpenFigures &open, double &slowestMs, const char *&slowestName) {
    const char *name = "";
    std::string problem;
    auto expect = [&](bool ok, const std::string &what) {
        if (!ok && problem.empty()) problem = std::string(name) + ": " + what;
    };
    auto oneOf = [](int v, std::initializer_list<int> allowed) {
        return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
    };
    const auto start = Clock::now();
    switch (random() % 28) {
    case 0: { name = "Open"; const int r = MPEG_Open(); expect(r == 0, "returned " + std::to_string(r)); break; }
    case 1: { name = "Play"; const int r = MPEG_Play(); expect(oneOf(r, {0, -1}), "returned " + std::to_string(r)); break; }
    case 2: { name = "Stop"; const int r = MPEG_Stop(); expect(oneOf(r, {0, -1}), "returned " + std::to_string(r)); break; }
    case 3: name = "Pause"; MPEG_Pause(); break;
    case 4: name = "Resume"; MPEG_Resume(); break;
    case 5: name = "Seek"; MPEG_Seek(uint32_t(random() % 60000)); break;
    case 6: { name = "Close"; const int r = MPEG_Close(); expect(oneOf(r, {0, -1}), "returned " + std::to_string(r)); break; }
    case 7: name = "SetInputFilename"; MPEG_SetInputFilename(in.c_str()); break;
    case 8: name = "SetWAVFilename"; MPEG_SetWAVFilename(out.c_str()); break;
    case 9: name = "SetOutputMode"; MPEG_SetOutputMode(random() % 2 ? OP_None : OP_WaveFile); break;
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
    const double ms = Ms(Clock::now() - start);
    if (ms > slowestMs) {
        slowestMs = ms;
        slowestName = name;
    }
    return problem;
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

    constexpr int kCallsPerThread = 1000;
    std::vector<double> slowest(size_t(threads), 0.0);
    std::vector<const char *> slowestName(size_t(threads), "");
    // The engine borrows the name a thread sets (it keeps the pointer): every name lives
    // until the engine is gone, not only while its thread runs.
    std::vector<std::string> outs;
    for (int t = 0; t < threads; ++t) outs.push_back(dir.Path("stress" + std::to_string(t) + ".wav"));
    // Each thread keeps the wrong answers it met; they are reported on this thread.
    std::vector<std::vector<std::string>> problems(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    const auto begin = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(uint32_t(1234 + t));
            for (int i = 0; i < kCallsPerThread; ++i) {
                std::string problem = RandomCall(random, in, outs[size_t(t)], open,
                                                 slowest[size_t(t)], slowestName[size_t(t)]);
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
    const double totalMs = Ms(Clock::now() - begin);
    const auto worst = std::max_element(slowest.begin(), slowest.end());
    const char *worstName = slowestName[size_t(worst - slowest.begin())];
    std::cout << "[ threads  ] " << threads << " threads x " << kCallsPerThread << " calls in "
              << totalMs << " ms, slowest " << worstName << " " << *worst << " ms\n";
    ::testing::Test::RecordProperty("slowest_ms", std::to_string(*worst));
    // Answered promptly (a generous bound: the sanitizers slow everything down).
    EXPECT_LT(*worst, 1000.0) << worstName;
    EXPECT_TRUE(MPEG_Deinit());
}

INSTANTIATE_TEST_SUITE_P(Threads, ConcurrentExports, ::testing::Values(2, 4));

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
