// What the decoder tests share: the conformance streams by name, and a whole stream
// decoded through the stream decoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/stream_decoder.h"

namespace taramil::test {

inline std::filesystem::path VectorPath(const std::string &name) {
    return std::filesystem::path(TARAMIL_VECTORS_DIR) / name;
}

inline bool HaveVectors() { return std::filesystem::exists(VectorPath("l3-si.bit")); }

// Every frame's PCM, one after the other (16-bit stereo, little-endian bytes).
inline std::vector<uint8_t> DecodeAll(StreamDecoder &decoder) {
    std::vector<uint8_t> pcm;
    for (StreamDecoder::Frame f = decoder.Next(); f.status == StreamDecoder::Status::kFrame;
         f = decoder.Next())
        pcm.insert(pcm.end(), f.pcm.begin(), f.pcm.end());
    return pcm;
}

inline std::vector<uint8_t> DecodeFile(const std::filesystem::path &path) {
    platform::FileError error;
    auto decoder = StreamDecoder::OpenFile(path.c_str(), error);
    return decoder ? DecodeAll(*decoder) : std::vector<uint8_t>{};
}

}  // namespace taramil::test
