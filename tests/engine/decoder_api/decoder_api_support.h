// What the decoding library's tests share: the conformance streams, a whole stream
// decoded through the library, and the same stream played through the engine's exports
// into a WAV file (the output the library must match).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "taramil2.h"
#include "taramil2_decoder.h"
#include "../input/mpeg_fixture.h"

namespace decoder_api_test {

inline std::filesystem::path VectorsDir() { return TARAMIL_VECTORS_DIR; }
inline bool HaveVectors() { return std::filesystem::exists(VectorsDir() / "l3-si.bit"); }

// Every stream file of the conformance folder (.bit and the .mp3 files of extra/).
inline std::vector<std::filesystem::path> VectorStreams() {
    std::vector<std::filesystem::path> paths;
    for (const auto &dir : {VectorsDir(), VectorsDir() / "extra"}) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
            const auto ext = entry.path().extension();
            if (ext == ".bit" || ext == ".mp3") paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

using Samples = std::vector<int16_t>;

struct Decoded {
    int code = TARAMIL2DEC_OK;  // of the open or the first failing read
    int channels = 0;
    Samples pcm;
};

// Reads `dec` to its end in pieces of `piece` sample frames, then closes it.
inline Decoded ReadAll(taramil2dec *dec, int openCode, size_t piece = 1000) {
    Decoded d;
    d.code = openCode;
    if (openCode != TARAMIL2DEC_OK) return d;
    taramil2dec_info info{};
    d.code = taramil2dec_get_info(dec, &info);
    d.channels = info.output_channels;
    std::vector<int16_t> buffer(piece * 2);
    for (;;) {
        size_t frames = 0;
        const int code = taramil2dec_read_s16(dec, buffer.data(), piece, &frames);
        d.pcm.insert(d.pcm.end(), buffer.begin(), buffer.begin() + ptrdiff_t(frames * size_t(d.channels)));
        if (code == TARAMIL2DEC_FORMAT_CHANGED) continue;  // the samples go on at another rate
        if (code != TARAMIL2DEC_OK && d.code == TARAMIL2DEC_OK) d.code = code;
        if (frames == 0) break;
    }
    taramil2dec_close(dec);
    return d;
}

inline Decoded DecodeFile(const std::string &path, unsigned flags = 0, size_t piece = 1000) {
    taramil2dec *dec = nullptr;
    const int code = taramil2dec_open_file(path.c_str(), flags, &dec);
    return ReadAll(dec, code, piece);
}

inline Decoded DecodeMemory(const fixture::Bytes &bytes, unsigned flags = 0, size_t piece = 1000) {
    taramil2dec *dec = nullptr;
    const int code = taramil2dec_open_memory(bytes.data(), bytes.size(), flags, &dec);
    return ReadAll(dec, code, piece);
}

inline bool HaveLame() { return std::system("lame --version >/dev/null 2>&1") == 0; }

// A source with something at every frequency (tones that glide, and noise), so that it
// correlates with itself only at lag 0.
inline Samples Source(int rate, int channels, size_t frames) {
    Samples pcm(frames * size_t(channels));
    uint32_t noise = 12345;
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        phase += 2 * M_PI * (200.0 + 3000.0 * double(i) / double(frames)) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double n = double(int32_t(noise) >> 16) / 32768.0;
        for (int c = 0; c < channels; ++c)
            pcm[i * size_t(channels) + size_t(c)] =
                int16_t(std::lround(8000 * std::sin(phase * (c + 1)) + 3000 * n));
    }
    return pcm;
}

inline void PutWav(const std::string &path, const Samples &pcm, int rate, int channels) {
    fixture::Bytes b;
    auto put32 = [&](uint32_t v) { for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k))); };
    auto put16 = [&](uint32_t v) { for (int k = 0; k < 2; ++k) b.push_back(uint8_t(v >> (8 * k))); };
    const uint32_t data = uint32_t(pcm.size() * 2);
    b = {'R', 'I', 'F', 'F'};
    put32(36 + data);
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    put32(16);
    put16(1);
    put16(uint32_t(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate * channels * 2));
    put16(uint32_t(channels * 2));
    put16(16);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    put32(data);
    for (int16_t s : pcm) put16(uint16_t(s));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// `pcm` encoded by lame with `options` into `mp3` (the source WAV file beside it in
// `dir`); false when lame failed.
inline bool Encode(const fixture::TempDir &dir, const Samples &pcm, int rate, int channels,
                   const std::string &options, const std::string &mp3) {
    const std::string wav = dir.Path("source.wav");
    PutWav(wav, pcm, rate, channels);
    char khz[16];
    std::snprintf(khz, sizeof khz, "%g", rate / 1000.0);
    const std::string command =
        std::string("lame --quiet --resample ") + khz + " " + options + " '" + wav + "' '" + mp3 + "'";
    return std::system(command.c_str()) == 0;
}

// The stream played through the exports into `wav`: its 16-bit stereo samples, or an
// empty vector (and `problem`) when that failed.
inline Samples DecodeThroughExports(const std::string &in, const std::string &wav, std::string &problem) {
    if (!MPEG_Init()) {
        problem = "no engine";
        return {};
    }
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    MPEG_Open();
    const int rate = MPEG_GetFrequency();
    if (MPEG_LastError() != ERR_None || MPEG_Play() != 0) {
        problem = "open or play failed";
        MPEG_Deinit();
        return {};
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!MPEG_GetEndOfStream() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    MPEG_Stop();
    MPEG_Close();
    MPEG_Deinit();
    const fixture::WavCheck w = fixture::CheckWav(wav, uint32_t(rate));
    if (!w.ok) {
        problem = "WAV file: " + w.problem;
        return {};
    }
    Samples pcm(w.pcm.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(uint16_t(w.pcm[2 * i] | w.pcm[2 * i + 1] << 8));
    return pcm;
}

}  // namespace decoder_api_test
