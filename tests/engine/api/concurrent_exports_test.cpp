// The exports called from several host threads at once, as hosts do (a timer thread
// reading the position while the window's thread opens, plays and closes): calls run one
// after the other, nothing crashes or races (run under ThreadSanitizer in CI), every call
// answers promptly, and a block-played callback may itself call the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One random export with plausible arguments; the slowest call's time is kept.
void RandomCall(std::mt19937 &random, const std::string &in, const std::string &out,
                double &slowestMs, const char *&slowestName) {
    const char *name = "";
    const auto start = Clock::now();
    switch (random() % 24) {
    case 0: name = "Open"; MPEG_Open(); break;
    case 1: name = "Play"; MPEG_Play(); break;
    case 2: name = "Stop"; MPEG_Stop(); break;
    case 3: name = "Pause"; MPEG_Pause(); break;
    case 4: name = "Resume"; MPEG_Resume(); break;
    case 5: name = "Seek"; MPEG_Seek(uint32_t(random() % 60000)); break;
    case 6: name = "Close"; MPEG_Close(); break;
    case 7: name = "SetInputFilename"; MPEG_SetInputFilename(in.c_str()); break;
    case 8: name = "SetWAVFilename"; MPEG_SetWAVFilename(out.c_str()); break;
    case 9: name = "SetOutputMode"; MPEG_SetOutputMode(random() % 2 ? OP_None : OP_WaveFile); break;
    case 10: name = "SetScaleFactor"; MPEG_SetScaleFactor(int(random() % 40000)); break;
    case 11: name = "SetEqualizerValue"; MPEG_SetEqualizerValue(int(1 + random() % 32), int(random() % 300)); break;
    case 12: name = "SetEqualizer"; MPEG_SetEqualizer(int(random() % 2)); break;
    case 13: name = "SetAudioBuffersize"; MPEG_SetAudioBuffersize(4096u << (random() % 3)); break;
    case 14: name = "GetID3Tag"; MPEG_GetID3Tag(); break;
    case 15: name = "GetLength"; MPEG_GetLength(); break;
    case 16: name = "GetBitrate"; MPEG_GetBitrate(); break;
    case 17: name = "GetFrequency"; MPEG_GetFrequency(); break;
    case 18: name = "GetAudioBufferLoad"; MPEG_GetAudioBufferLoad(); break;
    case 19: name = "GetSubbandFloats"; MPEG_GetSubbandFloats(int(random() % 20)); break;
    case 20: name = "GetPlayState"; MPEG_GetPlayState(); break;
    case 21: name = "GetEndOfStream"; MPEG_GetEndOfStream(); break;
    case 22: name = "LastError"; MPEG_LastError(); break;
    default: name = "GetPosition"; MPEG_GetPosition(); break;
    }
    const double ms = Ms(Clock::now() - start);
    if (ms > slowestMs) {
        slowestMs = ms;
        slowestName = name;
    }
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

    constexpr int kCallsPerThread = 1000;
    std::vector<double> slowest(size_t(threads), 0.0);
    std::vector<const char *> slowestName(size_t(threads), "");
    // The engine borrows the name a thread sets (it keeps the pointer): every name lives
    // until the engine is gone, not only while its thread runs.
    std::vector<std::string> outs;
    for (int t = 0; t < threads; ++t) outs.push_back(dir.Path("stress" + std::to_string(t) + ".wav"));
    std::vector<std::thread> workers;
    const auto begin = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(uint32_t(1234 + t));
            for (int i = 0; i < kCallsPerThread; ++i)
                RandomCall(random, in, outs[size_t(t)], slowest[size_t(t)], slowestName[size_t(t)]);
        });
    }
    for (std::thread &w : workers) w.join();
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
