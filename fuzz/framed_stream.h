// A stream of frames that all carry one header, built from three header bytes and the
// frames' data. A decoder target spends its bytes on what the frames hold instead of on
// finding and keeping their headers, so it reaches the decoding stages at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace taramil::fuzz {

// Which layers a framed stream may have.
enum class FramedLayers {
    kLayer3,     // always Layer III
    kLayer1Or2,  // Layer I or II, by bit 1 of the second header byte
};

// The header word for bytes 1 to 3 of a header as they stand (the sync bits are set),
// mended into one that starts a readable frame: the layer as `layers` allows, a version
// and sampling frequency that exist, and a bitrate that is not free format, not reserved,
// and gives a frame that fits a frame slot.
uint32_t FramedHeaderWord(const uint8_t tail[3], FramedLayers layers);

// Header word `word` in front of every piece of `data`, cut into pieces as long as that
// header's frames hold; the last piece may be short (a stream cut off in its last frame).
std::vector<uint8_t> BuildFramedStream(uint32_t word, std::span<const uint8_t> data);

}  // namespace taramil::fuzz
