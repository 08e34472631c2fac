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
#include "input/input_stream.h"
#include "layer3/frame_decoder.h"
#include "output/output_buffer.h"
#include "taramil2.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSecondsPerFrame = 1152.0 / 44100.0;
constexpr double kTargetSeconds = 600.0;
constexpr int kFramesPerCopy = 155;

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Writes the 4-second 128 kbit/s stream over and over until it lasts ten minutes; returns
// the file name, or an empty one when the stream is not there.
std::string BuildStream(int &frames) {
    const fs::path source = fs::path(TARAMIL_VECTORS_DIR) / "extra" / "m1_44k_joint_transients.mp3";
    if (!fs::exists(source)) return {};
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    const int copies = int(kTargetSeconds / kSecondsPerFrame / kFramesPerCopy) + 1;
    const fs::path out = fs::temp_directory_path() /
                         ("taramil_layer3_bench_" + std::to_string(::getpid()) + ".mp3");
    std::ofstream f(out, std::ios::binary);
    for (int i = 0; i < copies; ++i) f.write(bytes.data(), std::streamsize(bytes.size()));
    frames = copies * kFramesPerCopy;
    return f ? out.string() : std::string();
}

void BM_Layer3DecodeOpNone(benchmark::State &state) {
    int frames = 0;
    const std::string file = BuildStream(frames);
    if (file.empty()) {
        state.SkipWithError("stream m1_44k_joint_transients not present; nothing to decode");
        return;
    }
    MPEG_Init();
    MPEG_SetInputFilename(file.c_str());
    MPEG_SetInputMode(IP_MPEG);
    MPEG_SetOutputMode(OP_None);
    double cpu = 0.0;
    bool failed = false;
    for (auto _ : state) {
        if (MPEG_Open() != 0 || MPEG_LastError() != ERR_None) {
            failed = true;
            break;
        }
        const double start = ProcessCpuSeconds();
        if (MPEG_Play() != 0) {
            failed = true;
            break;
        }
        while (!MPEG_GetEndOfStream()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cpu += ProcessCpuSeconds() - start;
        MPEG_Stop();
        MPEG_Close();
    }
    MPEG_Deinit();
    fs::remove(file);
    if (failed) {
        state.SkipWithError("the file did not open or play");
        return;
    }
    const double audioSeconds = frames * kSecondsPerFrame * double(state.iterations());
    state.counters["audio_s"] = frames * kSecondsPerFrame;
    state.counters["cpu_s_per_audio_hour"] = cpu / audioSeconds * 3600.0;
}
BENCHMARK(BM_Layer3DecodeOpNone)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void NoSynth(taramil::EngineState *, float *, int, uint8_t *) {}
void NoSynthMono(taramil::EngineState *, float *, uint8_t *) {}

// Frames read by the input stream and decoded by the Layer III decoder, no synthesis.
void BM_Layer3DecoderOnly(benchmark::State &state) {
    int frames = 0;
    const std::string file = BuildStream(frames);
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
        const double start = ProcessCpuSeconds();
        while (stream.ReadFrame(h) == 1) {
            h.synth = NoSynth;
            h.synthMono = NoSynthMono;
            h.outputStep = 128;
            if (h.hasCrc) stream.ReadBits(16);
            decoder.DecodeLayer3Frame(h);
            ++decoded;
        }
        cpu += ProcessCpuSeconds() - start;
    }
    taramil::ReleasePcmBlock();
    fs::remove(file);
    state.counters["cpu_s_per_audio_hour"] = cpu / (decoded * kSecondsPerFrame) * 3600.0;
}
BENCHMARK(BM_Layer3DecoderOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
