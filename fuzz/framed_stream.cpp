#include "framed_stream.h"

#include <algorithm>

#include "input/frame_header.h"

namespace taramil::fuzz {

uint32_t FramedHeaderWord(const uint8_t tail[3], FramedLayers layers) {
    uint32_t w = 0xFF000000u | uint32_t(tail[0]) << 16 | uint32_t(tail[1]) << 8 | tail[2];
    w |= 0x00E00000u;  // the last three sync bits
    if (((w >> 19) & 3u) == 1) w |= 3u << 19;  // the reserved version: MPEG-1
    const uint32_t layerBits = layers == FramedLayers::kLayer3 ? 1u : 2u | ((w >> 17) & 1u);
    w = (w & ~(3u << 17)) | layerBits << 17;
    if (((w >> 10) & 3u) == 3) w &= ~(3u << 10);  // the reserved sampling frequency
    uint32_t bitrate = (w >> 12) & 15u;
    if (bitrate == 0) bitrate = 1;
    if (bitrate == 15) bitrate = 14;
    // The highest bitrates of the lowest sampling frequencies give frames longer than a
    // slot holds: the next lower bitrate that fits.
    for (;; --bitrate) {
        w = (w & ~(15u << 12)) | bitrate << 12;
        if (FrameBytesOf(w) != 0 || bitrate == 1) break;
    }
    return w;
}

std::vector<uint8_t> BuildFramedStream(uint32_t word, std::span<const uint8_t> data) {
    std::vector<uint8_t> stream;
    const uint32_t frameBytes = FrameBytesOf(word);
    if (frameBytes <= 4) return stream;
    const size_t dataBytes = frameBytes - 4;
    stream.reserve(data.size() + (data.size() / dataBytes + 1) * 4);
    for (size_t at = 0; at < data.size(); at += dataBytes) {
        for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(uint8_t(word >> shift));
        const std::span<const uint8_t> piece = data.subspan(at, std::min(dataBytes, data.size() - at));
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    return stream;
}

}  // namespace taramil::fuzz
