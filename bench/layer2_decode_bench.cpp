// Decoding speed of a 10-minute 192 kbit/s two-channel Layer II stream: through the
// exports with no output (OP_None), where the playback thread decodes at full speed to
// the end, and through the stream decoder in this thread. Reported as CPU seconds per
// hour of audio. A third benchmark times the synthesis of one two-channel time slot.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "synthesis/synthesizer.h"
#include "taramil2.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSecondsPerFrame = 1152.0 / 44100.0;
constexpr double kTargetSeconds = 600.0;

void BM_Layer2DecodeOpNone(benchmark::State &state) {
    const bench::RepeatedStream stream(fs::path(TARAMIL_VECTORS_DIR) / "l2-fl11.bit", 49,
                                       kSecondsPerFrame, kTargetSeconds);
    bench::DecodeOpNone(state, stream, kSecondsPerFrame);
}
BENCHMARK(BM_Layer2DecodeOpNone)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_Layer2StreamDecoder(benchmark::State &state) {
    const bench::RepeatedStream stream(fs::path(TARAMIL_VECTORS_DIR) / "l2-fl11.bit", 49,
                                       kSecondsPerFrame, kTargetSeconds);
    bench::DecodeInProcess(state, stream, kSecondsPerFrame);
}
BENCHMARK(BM_Layer2StreamDecoder)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_SynthesisStereoSlot(benchmark::State &state) {
    taramil::Synthesizer synth;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
    std::vector<float> blocks(64 * 64);
    for (float &v : blocks) v = dist(rng);
    std::vector<uint8_t> out(128);
    size_t i = 0;
    for (auto _ : state) {
        float left[32], right[32];
        std::copy_n(&blocks[(i % 64) * 64], 32, left);
        std::copy_n(&blocks[(i % 64) * 64 + 32], 32, right);
        synth.SynthFullStereo16(left, 0, out.data());
        synth.SynthFullStereo16(right, 1, out.data());
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    // One hour of 44.1 kHz audio is 4961250 slots.
    state.counters["slots"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesisStereoSlot);

}  // namespace

BENCHMARK_MAIN();
