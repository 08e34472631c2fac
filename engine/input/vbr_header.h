// The header frame some encoders put in front of the audio frames: a Layer III frame that
// carries no sound but a Xing or Info header (with LAME's tag after it) or a VBRI header,
// which says how many frames and bytes follow, where in the file each hundredth of the
// playing time starts, and how many samples the encoder added at either end.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace taramil {

// Samples a decoder's synthesis puts in front of the first sample an encoder gave it: a
// LAME tag's delay counts the encoder's own samples in front, not these.
inline constexpr int32_t kSynthesisDelaySamples = 529;

struct VbrHeader {
    enum Kind { kNone, kXing, kInfo, kVbri };
    Kind kind = kNone;
    uint32_t frames = 0;         // audio frames after the header frame; 0 not given
    uint32_t bytes = 0;          // bytes of the file's frames as the encoder counted them
    int32_t encoderDelay = -1;   // samples the encoder put in front (LAME tag); -1 none
    int32_t encoderPadding = -1; // samples the encoder added at the end; -1 none
    // Xing table of contents: entry i is the byte position, in 256ths of `bytes`, where
    // i % of the playing time starts. Only with hasToc.
    bool hasToc = false;
    std::array<uint8_t, 100> toc{};
};

// Reads the header frame in `frame` (header word included; as many of the frame's bytes
// as could be read), whose header word is `headerWord`. kind kNone when the frame is an
// ordinary frame of sound, or a header of its kind cut short before its counts.
VbrHeader ParseVbrHeader(std::span<const uint8_t> frame, uint32_t headerWord);

}  // namespace taramil
