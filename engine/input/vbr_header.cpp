#include "input/vbr_header.h"

#include <cstring>

#include "input/frame_header.h"

namespace taramil {

namespace {

uint32_t Be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

// The Xing or Info header stands right after the side information, the VBRI header 32
// bytes after the frame header. In a frame with a CRC word, LAME writes the Xing or Info
// header 2 bytes early: at the end of the side information as if there were no CRC
// word. Both places are looked at.
VbrHeader ParseVbrHeader(std::span<const uint8_t> frame, uint32_t w) {
    VbrHeader v;
    if (((w >> 17) & 3u) != 1) return v;  // Layer III only
    const uint8_t *const data = frame.data();
    const size_t bytes = frame.size();
    const auto xingOrInfoAt = [&](size_t at) {
        return at + 8 <= bytes &&
               (std::memcmp(data + at, "Xing", 4) == 0 || std::memcmp(data + at, "Info", 4) == 0);
    };
    size_t xingAt = 4 + SideInfoBytes(w);
    const bool hasCrc = ((w >> 16) & 1u) == 0;
    if (hasCrc && !xingOrInfoAt(xingAt)) xingAt -= 2;
    if (xingOrInfoAt(xingAt)) {
        v.kind = data[xingAt] == 'X' ? VbrHeader::kXing : VbrHeader::kInfo;
        const uint32_t flags = Be32(data + xingAt + 4);
        size_t at = xingAt + 8;
        if (flags & 1) {
            if (at + 4 > bytes) return VbrHeader{};
            v.frames = Be32(data + at);
            at += 4;
        }
        if (flags & 2) {
            if (at + 4 > bytes) return VbrHeader{};
            v.bytes = Be32(data + at);
            at += 4;
        }
        if (flags & 4) {
            if (at + 100 <= bytes) {
                v.hasToc = true;
                std::memcpy(v.toc.data(), data + at, 100);
            }
            at += 100;
        }
        if (flags & 8) at += 4;  // quality
        // A LAME tag: the encoder's name, and 21 bytes from its start the encoder delay
        // and padding in samples, 12 bits each.
        if (at + 24 <= bytes && (std::memcmp(data + at, "LAME", 4) == 0 ||
                                 std::memcmp(data + at, "Lavc", 4) == 0 ||
                                 std::memcmp(data + at, "Lavf", 4) == 0)) {
            const uint8_t *d = data + at + 21;
            v.encoderDelay = int32_t((uint32_t(d[0]) << 4) | (d[1] >> 4));
            v.encoderPadding = int32_t((uint32_t(d[1] & 15) << 8) | d[2]);
        }
    } else if (36 + 18 <= bytes && std::memcmp(data + 36, "VBRI", 4) == 0) {
        v.kind = VbrHeader::kVbri;
        v.bytes = Be32(data + 36 + 10);
        v.frames = Be32(data + 36 + 14);
    }
    return v;
}

}  // namespace taramil
