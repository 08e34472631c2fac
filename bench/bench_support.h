// What the decoding benchmarks share: a long stream made of one conformance stream
// repeated, the process's CPU clock, and one timed decode through the exports in
// OP_None mode, where the playback thread runs at full speed to the end.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/stream_decoder.h"
#include "taramil2.h"

namespace bench {

namespace fs = std::filesystem;

inline double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A file that repeats `source` (framesPerCopy frames of secondsPerFrame each) until it
// lasts at least targetSeconds. Empty when the source is not there.
struct RepeatedStream {
    std::string path;
    int frames = 0;

    RepeatedStream(const fs::path &source, int framesPerCopy, double secondsPerFrame,
                   double targetSeconds) {
        if (!fs::exists(source)) return;
        std::ifstream in(source, std::ios::binary);
        const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
        const int copies = int(targetSeconds / secondsPerFrame / framesPerCopy) + 1;
        const fs::path out = fs::temp_directory_path() /
                             ("taramil_bench_" + std::to_string(::getpid()) +
                              source.extension().string());
        std::ofstream f(out, std::ios::binary);
        for (int i = 0; i < copies; ++i) f.write(bytes.data(), std::streamsize(bytes.size()));
        if (!f) return;
        path = out.string();
        frames = copies * framesPerCopy;
    }
    ~RepeatedStream() {
        if (!path.empty()) fs::remove(path);
    }
};

// Decodes the stream through the exports once per iteration and reports CPU seconds
// (whole process) per hour of audio.
inline void DecodeOpNone(benchmark::State &state, const RepeatedStream &stream,
                         double secondsPerFrame) {
    if (stream.path.empty()) {
        state.SkipWithError("conformance stream not present; nothing to decode");
        return;
    }
    MPEG_Init();
    MPEG_SetInputFilename(stream.path.c_str());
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
    if (failed) {
        state.SkipWithError("the stream could not be opened or played");
        return;
    }
    const double audioSeconds = stream.frames * secondsPerFrame * double(state.iterations());
    state.counters["audio_s"] = stream.frames * secondsPerFrame;
    state.counters["cpu_s_per_audio_hour"] = cpu / audioSeconds * 3600.0;
}

// Decodes the stream once per iteration in this thread through the stream decoder (no
// playback thread, no output) and reports CPU seconds per hour of audio.
inline void DecodeInProcess(benchmark::State &state, const RepeatedStream &stream,
                            double secondsPerFrame) {
    if (stream.path.empty()) {
        state.SkipWithError("conformance stream not present; nothing to decode");
        return;
    }
    double cpu = 0.0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        taramil::platform::FileError error;
        auto decoder = taramil::StreamDecoder::OpenFile(stream.path.c_str(), error);
        if (!decoder) {
            state.SkipWithError("the stream could not be opened");
            return;
        }
        while (decoder->Next().status == taramil::StreamDecoder::Status::kFrame) ++frames;
        cpu += ProcessCpuSeconds() - start;
    }
    state.counters["cpu_s_per_audio_hour"] = cpu / (double(frames) * secondsPerFrame) * 3600.0;
}

}  // namespace bench
