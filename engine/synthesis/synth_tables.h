// Internal pieces of the polyphase synthesis filterbank: the window and transform tables,
// the history ring, the 32-point transform and the sample conversion. Only the synthesis
// itself and its tests use them; decoders call the entries of synthesizer.h.
#pragma once

#include <cstdint>

namespace taramil {

// The prototype low-pass filter of the synthesis window, E[j] = round(65536 * D[j]) with
// the window's sign change every 64 coefficients taken out, j = 0..256 (generated).
extern const int32_t SynthWindowIntegers[257];

// 17 rows of 32 window coefficients, pre-multiplied by minus the volume factor:
// W[32r + q] = W[32r + q + 16] = -F * D[32q + r], r = 0..16, q = 0..15.
constexpr int kSynthWindowSize = 544;

// Fills the 544 window coefficients for a volume factor (32768 = unity gain).
void BuildSynthWindow(float *window, int32_t scaleFactor);

// Sum-and-difference factors of the five transform stages: stage s (1..5) uses entries
// k = 0 .. (32 >> s) - 1 of row s - 1, each 1 / (2 cos(pi (2k + 1) / (128 >> s))).
// Computed once when the library is loaded; never written afterwards.
struct Dct32CosineTable {
    float rows[5][16];
};
extern const Dct32CosineTable Dct32Cosines;

// History of the last 16 time slots per channel, in two interleaved halves of 17 rows by
// 16 columns; element (row, column) at 16 * row + column. The slot being written moves
// backwards through the 16 columns instead of shifting the history.
constexpr int kSynthHalfSize = 272;
struct SynthRingState {
    int32_t position = 1;                   // 0..15, moved by channel 0 only
    float half[2][2][kSynthHalfSize] = {};  // [channel][H0 / H1]
};

// X[k] = sum over n of block[n] cos((2n + 1) k pi / 64), k = 0..31, placed with a stride of
// 16 floats: out0[16m] = X[16 - m] (m = 0..16), out1[16m] = X[16 + m] (m = 0..15).
void Dct32(float *out0, float *out1, const float *block);

// The same transform on four-float lanes, giving the same bits, with contiguous outputs:
// out0[m] = X[16 - m] (m = 0..16), out1[m] = X[16 + m] (m = 0..15).
void Dct32Columns(float *out0, float *out1, const float *block);

// Scales the block in place by one channel's 32 equaliser gains.
void ApplyEqualizer(float *block, const float *gains);

// One window sum to a 16-bit sample: saturated at 32767 / -32768, else truncated toward
// zero. A NaN (which valid tables never produce) gives silence.
inline int32_t ToPcm16(float y) {
    if (y > 32767.0f) return 32767;
    if (y >= -32768.0f) return int32_t(y);
    if (y < -32768.0f) return -32768;
    return 0;
}

}  // namespace taramil
