// The current frame's header fields, the values derived from them, and the synthesis
// routines that every layer decoder calls for one time slot.
#pragma once

#include <cstdint>

namespace taramil {

struct EngineState;

// One entry of a Layer II allocation table: {bits, d}. Entry 0 of a subband's block is
// {nbal, 0}; for an allocation a, d > 0 means three samples grouped into one codeword
// of d levels, d < 0 means one code of `bits` bits per sample, centred by adding d.
struct AllocEntry {
    int16_t bits;
    int16_t d;
};

// Synthesis of one time slot: 32 subband samples of one channel into 16-bit stereo PCM
// at `out`. The block may be scaled in place (equaliser); `out` is never advanced.
using SynthFn = void (*)(EngineState *engine, float *block, int channel, uint8_t *out);
using SynthMonoFn = void (*)(EngineState *engine, float *block, uint8_t *out);

struct FrameHeader {
    const AllocEntry *allocTable = nullptr;  // Layer II table of this stream
    SynthFn synth = nullptr;                 // one channel of two-channel output
    SynthMonoFn synthMono = nullptr;         // single-channel stream onto both channels
    int32_t channelCount = 2;                // 1 when mode is 3, else 2
    int32_t jsBound = 32;                    // first subband coded jointly
    int32_t sbLimit = 0;                     // Layer II subbands in use
    int32_t lsf = 0;                         // 1 for MPEG-2 and MPEG-2.5
    int32_t mpeg25 = 0;
    int32_t changed = 0;                     // last read parsed or searched a header
    int32_t outputStep = 128;                // PCM bytes per time slot (16-bit stereo)
    int32_t layer = 0;                       // 1, 2 or 3
    int32_t hasCrc = 0;                      // a 16-bit CRC word follows the header
    int32_t bitrateIndex = 0;
    int32_t samplingIndex = 0;               // MPEG-1 0..2, MPEG-2 3..5, MPEG-2.5 6..8
    int32_t padding = 0;
    int32_t mode = 0;                        // 0 stereo, 1 joint, 2 dual, 3 single channel
    int32_t modeExt = 0;
};

// The module-level header of the current frame.
extern FrameHeader Header;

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

}  // namespace taramil
