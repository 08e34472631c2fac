// Decoding a file through the engine's exports, as a host does: open, play to the end of
// the stream (or a deadline), stop, close. The WAV output is read back as 16-bit PCM.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "taramil2.h"

namespace taramil::test {

struct ExportDecode {
    bool opened = false;
    bool finished = false;      // the end of the stream arrived before the deadline
    std::vector<int16_t> pcm;   // interleaved stereo, OP_WaveFile only
};

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFileBytes(const std::filesystem::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// The samples of a RIFF WAV file's data chunk.
inline std::vector<int16_t> WavSamples(const std::filesystem::path &p) {
    const std::vector<uint8_t> bytes = ReadFileBytes(p);
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, bytes.size() - pos - 8) / 2;
            std::vector<int16_t> pcm(n);
            std::memcpy(pcm.data(), bytes.data() + pos + 8, n * 2);
            return pcm;
        }
        pos += 8 + size + (size & 1);
    }
    return {};
}

// `configure`, when given, runs after MPEG_Init and before the open: the place for the
// settings a host makes (volume, equaliser).
inline ExportDecode DecodeThroughExports(const std::string &input, const std::string &wav,
                                         std::chrono::seconds deadline,
                                         const std::function<void()> &configure = {}) {
    ExportDecode result;
    if (!MPEG_Init()) return result;
    if (configure) configure();
    MPEG_SetInputFilename(input.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetInputMode(IP_MPEG);
    MPEG_SetOutputMode(wav.empty() ? OP_None : OP_WaveFile);
    MPEG_Open();
    result.opened = MPEG_LastError() == ERR_None;
    if (result.opened && MPEG_Play() == 0) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (!MPEG_GetEndOfStream() && MPEG_GetPlayState() == PS_Playing &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        result.finished = MPEG_GetEndOfStream() || MPEG_GetPlayState() != PS_Playing;
        MPEG_Stop();
    }
    MPEG_Close();
    MPEG_Deinit();
    if (!wav.empty()) result.pcm = WavSamples(wav);
    return result;
}

}  // namespace taramil::test
