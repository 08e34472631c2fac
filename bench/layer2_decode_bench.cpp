// Decoding speed of a 10-minute 192 kbit/s two-channel Layer II stream through the
// exports with no output (OP_None): the playback thread decodes at full speed to the end.
// Reported as CPU seconds (whole process) per hour of audio. A second benchmark times the
// synthesis of one two-channel time slot on its own.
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

#include "api/engine_state.h"
#include "synthesis/synth_tables.h"
#include "synthesis/synthesis.h"
#include "taramil2.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSecondsPerFrame = 1152.0 / 44100.0;
constexpr double kTargetSeconds = 600.0;

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Writes the 44.1 kHz 192 kbit/s conformance stream over and over until it lasts ten
// minutes; returns the file name, or an empty one when the stream is not there.
std::string BuildStream(int &frames) {
    const fs::path source = fs::path(TARAMIL_VECTORS_DIR) / "l2-fl11.bit";
    if (!fs::exists(source)) return {};
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    constexpr int kFramesPerCopy = 49;
    const int copies = int(kTargetSeconds / kSecondsPerFrame / kFramesPerCopy) + 1;
    const fs::path out = fs::temp_directory_path() /
                         ("taramil_layer2_bench_" + std::to_string(::getpid()) + ".mp2");
    std::ofstream f(out, std::ios::binary);
    for (int i = 0; i < copies; ++i) f.write(bytes.data(), std::streamsize(bytes.size()));
    frames = copies * kFramesPerCopy;
    return f ? out.string() : std::string();
}

void BM_Layer2DecodeOpNone(benchmark::State &state) {
    int frames = 0;
    const std::string file = BuildStream(frames);
    if (file.empty()) {
        state.SkipWithError("conformance stream l2-fl11 not present; nothing to decode");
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
        state.SkipWithError("the stream could not be opened or played");
        return;
    }
    const double audioSeconds = frames * kSecondsPerFrame * double(state.iterations());
    state.counters["audio_s"] = frames * kSecondsPerFrame;
    state.counters["cpu_s_per_audio_hour"] = cpu / audioSeconds * 3600.0;
}
BENCHMARK(BM_Layer2DecodeOpNone)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_SynthesisStereoSlot(benchmark::State &state) {
    taramil::BuildSynthTables(32768);
    taramil::EngineState engine;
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
        taramil::SynthFullStereo16(&engine, left, 0, out.data());
        taramil::SynthFullStereo16(&engine, right, 1, out.data());
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    // One hour of 44.1 kHz audio is 4961250 slots.
    state.counters["slots"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesisStereoSlot);

}  // namespace

BENCHMARK_MAIN();
