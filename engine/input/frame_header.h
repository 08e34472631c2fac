// The fields of an MPEG audio frame header, the values derived from them, and the
// standard's tables that go with them.
#pragma once

#include <cstdint>

namespace taramil {

struct FrameHeader {
    int32_t channelCount = 2;                // 1 when mode is 3, else 2
    // First subband coded jointly: 4 * modeExt + 4 in joint stereo (Layers I and II),
    // else 32; a Layer II decoder caps it at the subbands its table describes.
    int32_t jsBound = 32;
    int32_t lsf = 0;                         // 1 for MPEG-2 and MPEG-2.5
    int32_t mpeg25 = 0;
    int32_t changed = 0;                     // last read parsed or searched a header
    int32_t layer = 0;                       // 1, 2 or 3
    int32_t hasCrc = 0;                      // a 16-bit CRC word follows the header
    int32_t bitrateIndex = 0;                // 0 free format
    int32_t samplingIndex = 0;               // MPEG-1 0..2, MPEG-2 3..5, MPEG-2.5 6..8
    int32_t padding = 0;
    int32_t mode = 0;                        // 0 stereo, 1 joint, 2 dual, 3 single channel
    int32_t modeExt = 0;
};

// Sampling rates in Hz by samplingIndex.
inline constexpr uint32_t FrequencyTable[9] = {44100, 48000, 32000, 22050, 24000,
                                               16000, 11025, 12000, 8000};

// Samples per channel in one frame of this header's layer and version.
inline constexpr uint32_t SamplesPerFrame(const FrameHeader &h) {
    return h.layer == 1 ? 384u : (h.layer == 3 && h.lsf) ? 576u : 1152u;
}
inline constexpr uint32_t SamplesPerFrame(int layer, int lsf) {
    return layer == 1 ? 384u : (layer == 3 && lsf) ? 576u : 1152u;
}

// Bitrates in kbit/s by [lsf][layer - 1][bitrateIndex]: MPEG-1 (lsf 0) and the lower
// sampling frequencies of MPEG-2 and MPEG-2.5 (lsf 1). Index 0 (free format) and 15
// (reserved) hold 0.
extern const uint16_t BitrateTable[2][3][16];

// True for a plausible header word: 11 sync bits set, layer bits not 00, bitrate bits
// not 1111, sampling bits not 11.
inline constexpr bool IsValidHeader(uint32_t w) {
    return (w & 0xFFE00000u) == 0xFFE00000u && ((w >> 17) & 3u) != 0 &&
           ((w >> 12) & 15u) != 15 && ((w >> 10) & 3u) != 3;
}

// The bits every frame of one stream shares: sync, version, layer and sampling frequency.
// Everything else may change from frame to frame: the bitrate, padding, protection (a CRC
// word or not), the channel mode and mode extension, and the private, copyright,
// original and emphasis bits; each frame's own header describes it.
inline constexpr uint32_t kStreamKeyMask = 0xFFFE0C00u;

// Whole length in bytes (header included) of the frame that header word `w` starts, or 0
// when the word describes no frame that can be read: not a valid header, the reserved
// version bits 01, free format (bitrate index 0), or data longer than a frame slot.
uint32_t FrameBytesOf(uint32_t w);

// Bytes of Layer III side information (CRC word included) for header word `w`.
inline constexpr uint32_t SideInfoBytes(uint32_t w) {
    const bool lsf = ((w >> 19) & 3u) != 3;
    const bool mono = ((w >> 6) & 3u) == 3;
    return (lsf ? (mono ? 9u : 17u) : (mono ? 17u : 32u)) + (((w >> 16) & 1u) ? 0u : 2u);
}

// A header word that can start a frame of some stream (FrameBytesOf is not 0).
inline bool IsUsableHeader(uint32_t w) { return FrameBytesOf(w) != 0; }

}  // namespace taramil
