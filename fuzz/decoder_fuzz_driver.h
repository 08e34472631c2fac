// The decoding run the Layer III and the Layer I/II fuzz targets share: bytes in memory
// through the stream decoder, frame by frame, with the volume and the equaliser the
// input chooses.
//
// Input layout: byte 0 holds the options,
//   bits 0-2  the volume factor (one of eight, unity and extremes among them),
//   bit 3     the equaliser on, with gains that mute, pass, boost and invert bands,
//   bit 7     framed: bytes 1 to 3 are a frame header (mended by FramedHeaderWord for
//             the target's layers) and the rest is the data of frames that all carry it;
//             clear, the rest is a stream as a file holds it (tags, junk, frames).
#pragma once

#include <cstdint>
#include <span>

#include "framed_stream.h"

namespace taramil::fuzz {

// Option bits of byte 0.
constexpr uint8_t kOptionEqualizer = 0x08;
constexpr uint8_t kOptionFramed = 0x80;

void FuzzDecoder(std::span<const uint8_t> input, FramedLayers layers);

}  // namespace taramil::fuzz
