// Decoding speed of 128 kbit/s two-channel MP3 (44.1 kHz joint stereo with short blocks)
// through the exports with no output (OP_None): the playback thread decodes a ten-minute
// file at full speed to the end. Reported as CPU seconds (whole process) per hour of
// audio. A second benchmark runs the Layer III decoder alone, with the synthesis routines
// replaced by ones that do nothing, to show its share.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/engine_state.h"
#include "bench_support.h"
#include "input/input_stream.h"
#include "layer3/frame_decoder.h"
#include "output/output_buffer.h"
#include "taramil2.h"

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

void NoSynth(taramil::EngineState *, float *, int, uint8_t *) {}
void NoSynthMono(taramil::EngineState *, float *, uint8_t *) {}

// Frames read by the input stream and decoded by the Layer III decoder, no synthesis.
void BM_Layer3DecoderOnly(benchmark::State &state) {
    const bench::RepeatedStream stream(SourceStream(), kFramesPerCopy, kSecondsPerFrame,
                                       kTargetSeconds);
    const std::string &file = stream.path;
    if (file.empty()) {
        state.SkipWithError("stream m1_44k_joint_transients not present; nothing to decode");
        return;
    }
    taramil::EngineState engine;
    engine.inputFilename = file.c_str();
    taramil::AllocatePcmBlock(engine.audioBuffersize);
    taramil::PcmFill = 0;
    double cpu = 0.0;
    int decoded = 0;
    for (auto _ : state) {
        taramil::InputStream stream(&engine);
        taramil::FrameDecoder decoder(&engine, nullptr, &stream);
        taramil::FrameHeader h;
        const double start = bench::ProcessCpuSeconds();
        while (stream.ReadFrame(h) == 1) {
            h.synth = NoSynth;
            h.synthMono = NoSynthMono;
            h.outputStep = 128;
            if (h.hasCrc) stream.ReadBits(16);
            decoder.DecodeLayer3Frame(h);
            ++decoded;
        }
        cpu += bench::ProcessCpuSeconds() - start;
    }
    taramil::ReleasePcmBlock();
    state.counters["cpu_s_per_audio_hour"] = cpu / (decoded * kSecondsPerFrame) * 3600.0;
}
BENCHMARK(BM_Layer3DecoderOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
