// Decoding speed of 128 kbit/s two-channel MP3 (44.1 kHz joint stereo with short blocks):
// a ten-minute file through the exports with no output (OP_None), where the playback
// thread decodes at full speed to the end, and through the stream decoder in this thread.
// Reported as CPU seconds (whole process) per hour of audio.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSecondsPerFrame = 1152.0 / 44100.0;
constexpr double kTargetSeconds = 600.0;
constexpr int kFramesPerCopy = 155;

fs::path SourceStream() {
    return fs::path(TARAMIL_VECTORS_DIR) / "extra" / "m1_44k_joint_transients.mp3";
}

void BM_Layer3DecodeOpNone(benchmark::State &state) {
    const bench::RepeatedStream stream(SourceStream(), kFramesPerCopy, kSecondsPerFrame,
                                       kTargetSeconds);
    bench::DecodeOpNone(state, stream, kSecondsPerFrame);
}
BENCHMARK(BM_Layer3DecodeOpNone)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_Layer3StreamDecoder(benchmark::State &state) {
    const bench::RepeatedStream stream(SourceStream(), kFramesPerCopy, kSecondsPerFrame,
                                       kTargetSeconds);
    bench::DecodeInProcess(state, stream, kSecondsPerFrame);
}
BENCHMARK(BM_Layer3StreamDecoder)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
