// The spectrum analyser: bars follow a tone sweep, heights are levels, peaks fall; and
// what a block costs.
#include "frequency_analyser.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <ctime>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

namespace {

constexpr int kBlockBytes = 16384; // the engine's default block
constexpr int kRate = 44100;

// A block of 16-bit stereo PCM with a sine of `amplitude` (1 = full scale) on both
// channels, continuing from `phase` (radians, updated).
std::vector<uint8_t> SineBlock(double hz, double amplitude, double &phase, int bytes = kBlockBytes)
{
    std::vector<uint8_t> block(static_cast<size_t>(bytes));
    const double step = 2 * M_PI * hz / kRate;
    for (int frame = 0; frame < bytes / 4; ++frame) {
        const auto sample = int16_t(std::lround(32767 * amplitude * std::sin(phase)));
        phase += step;
        qToLittleEndian(sample, block.data() + 4 * frame);
        qToLittleEndian(sample, block.data() + 4 * frame + 2);
    }
    return block;
}

int Loudest(const std::vector<float> &bars)
{
    return int(std::max_element(bars.begin(), bars.end()) - bars.begin());
}

TEST(SpectrumAnalyserTest, TheLoudestBarFollowsAToneSweep)
{
    TSpectrumAnalyser analyser;
    const int bars = analyser.Options().Bars;
    double phase = 0;
    int previous = -1;
    for (double hz = 50; hz < 15000; hz *= 1.15) {
        const std::vector<uint8_t> block = SineBlock(hz, 0.5, phase);
        analyser.Feed(block.data(), int(block.size()), kRate);
        const int bar = Loudest(analyser.Bars());
        EXPECT_GE(bar, previous) << hz << " Hz";
        // The tone's own bar, or a neighbour where it sits at an edge.
        EXPECT_GE(hz * 1.06, analyser.BarEdgeHz(bar)) << hz << " Hz, bar " << bar;
        EXPECT_LE(hz / 1.06, analyser.BarEdgeHz(bar + 1)) << hz << " Hz, bar " << bar;
        previous = bar;
    }
    EXPECT_EQ(previous, bars - 1);
}

// A full-scale sine reaches the top, one 36 dB down half of it (floor -72 dB); bars
// fall at their rate when the sound stops; the peak stays, then falls.
TEST(SpectrumAnalyserTest, HeightsAreLevelsAndPeaksFall)
{
    TSpectrumAnalyser analyser;
    const double seconds = (kBlockBytes / 4) / double(kRate); // 93 ms
    double phase = 0;
    std::vector<uint8_t> loud = SineBlock(1000, 1.0, phase);
    analyser.Feed(loud.data(), int(loud.size()), kRate);
    const int bar = Loudest(analyser.Bars());
    EXPECT_NEAR(analyser.Bars()[size_t(bar)], 1.0, 0.03);

    TSpectrumAnalyser quiet;
    std::vector<uint8_t> soft = SineBlock(1000, std::pow(10.0, -36 / 20.0), phase);
    quiet.Feed(soft.data(), int(soft.size()), kRate);
    EXPECT_NEAR(quiet.Bars()[size_t(bar)], 0.5, 0.03);
    EXPECT_LT(quiet.Bars()[0], 0.05);

    const std::vector<uint8_t> silence(kBlockBytes, 0);
    analyser.Feed(silence.data(), int(silence.size()), kRate);
    const float fell = analyser.Bars()[size_t(bar)];
    EXPECT_NEAR(fell, analyser.Peaks()[size_t(bar)] - analyser.Options().BarFallPerSecond * seconds, 0.03);
    EXPECT_NEAR(analyser.Peaks()[size_t(bar)], 1.0, 0.03); // held
    for (int i = 0; i < 20; ++i)
        analyser.Feed(silence.data(), int(silence.size()), kRate);
    EXPECT_EQ(analyser.Bars()[size_t(bar)], 0.0f);
    EXPECT_LT(analyser.Peaks()[size_t(bar)], 0.2f);
    EXPECT_GT(analyser.Peaks()[size_t(bar)], 0.0f); // 1.86 s: held 0.4, fell 0.6/s
    analyser.Fall(5);
    EXPECT_EQ(analyser.Peaks()[size_t(bar)], 0.0f);
    analyser.Feed(loud.data(), int(loud.size()), kRate);
    analyser.Reset();
    for (const float height : analyser.Bars())
        EXPECT_EQ(height, 0.0f);
}

// Blocks of any size (the buffer size is the user's), and input that is no block.
TEST(SpectrumAnalyserTest, ShortBlocksAndBadInput)
{
    TSpectrumAnalyser analyser;
    double phase = 0;
    for (int i = 0; i < 40; ++i) {
        const std::vector<uint8_t> block = SineBlock(3000, 0.5, phase, 1002); // 250 frames and a half
        analyser.Feed(block.data(), int(block.size()), kRate);
    }
    const int bar = Loudest(analyser.Bars());
    EXPECT_LE(analyser.BarEdgeHz(bar), 3000.0);
    EXPECT_GE(analyser.BarEdgeHz(bar + 1), 3000.0);
    const std::vector<float> before = analyser.Bars();
    const std::vector<uint8_t> zeros(4096, 0);
    analyser.Feed(nullptr, 4096, kRate);
    analyser.Feed(zeros.data(), 3, kRate);
    analyser.Feed(zeros.data(), 4096, 0);
    analyser.Feed(zeros.data(), -5, kRate);
    EXPECT_EQ(analyser.Bars(), before);
    // A low rate: the bars end at half of it.
    analyser.Feed(SineBlock(100, 0.5, phase).data(), kBlockBytes, 8000);
    EXPECT_DOUBLE_EQ(analyser.BarEdgeHz(analyser.Options().Bars), 4000.0);
}

// Reported, not asserted: the cost of one 16384-byte block.
TEST(SpectrumAnalyserTest, CostPerBlock)
{
    TSpectrumAnalyser analyser;
    double phase = 0;
    const std::vector<uint8_t> block = SineBlock(440, 0.5, phase);
    constexpr int kBlocks = 2000;
    // The thread's CPU time, which other programs on a busy machine do not inflate.
    auto cpu = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e9 + now.tv_nsec;
    };
    const double start = cpu();
    for (int i = 0; i < kBlocks; ++i)
        analyser.Feed(block.data(), kBlockBytes, kRate);
    const double ns = (cpu() - start) / kBlocks;
    std::cout << "spectrum: " << std::lround(ns) << " ns of CPU per 16384-byte block ("
              << analyser.Options().Bars << " bars, " << analyser.Options().FftSize << "-point FFT)\n";
    ::testing::Test::RecordProperty("ns_per_block", std::to_string(std::lround(ns)));
}

} // namespace
