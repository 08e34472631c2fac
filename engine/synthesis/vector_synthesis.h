// The synthesis computed on float lanes. In the window sums each lane is one output
// sample and runs exactly the operations of the scalar form, in the same order, so both
// give the same bits. The history and the window are kept transposed, so that the lanes
// of one tap read neighbouring floats. Four lanes (SSE2 on x86-64) everywhere; where the
// processor has AVX2, eight lanes for the window sums and for the transforms of a stereo
// time slot's two channels side by side.
#pragma once

#include <cstdint>

#include "synthesis/synth_tables.h"

namespace taramil {

class VectorSynthesis {
public:
    // Floats per history column and per transposed window row: 17 used, the rest padding
    // that keeps every row 32-byte aligned.
    static constexpr int kStride = 24;

    VectorSynthesis() { m_wide = WideAvailable(); }

    // Rebuilds the window for a volume factor (32768 = unity gain).
    void BuildWindow(int32_t scaleFactor);
    void ClearHistory();

    // One time slot of one channel (0 or 1): transform into the history, window pass,
    // 16-bit samples to bytes 4n + 2c of `out`. Channel 0 moves the ring.
    void Channel(const float *block, int channel, uint8_t *out);
    // Channel 0's time slot written into both halves of each stereo frame.
    void Mono(const float *block, uint8_t *out);
    // Both channels of a time slot, as Channel for 0 and then for 1.
    void Stereo(const float *left, const float *right, uint8_t *out);
    // The same, giving the window sums themselves (before the 16-bit samples are cut from
    // them: full scale is 32768) as two floats per stereo frame: floats 2n + c of `sums`.
    void Channel(const float *block, int channel, float *sums);
    void Mono(const float *block, float *sums);
    void Stereo(const float *left, const float *right, float *sums);

    // Eight lanes: available where the processor has AVX2 and used there by default; four
    // lanes otherwise, or on request (to compare the two).
    static bool WideAvailable();
    void UseWide(bool on) { m_wide = on && WideAvailable(); }
    bool Wide() const { return m_wide; }

private:
    // The history columns a time slot's transform goes to, the half the window runs over
    // and its column offset k.
    struct Place {
        float *out0;
        float *out1;
        const float *half;
        int k;
    };
    Place PlaceOf(int channel);
    // One of `out` (16-bit samples) and `sums` (window sums) is null.
    void Run(const float *block, const Place &place, int mode, uint8_t *out, float *sums);
    void Window(const float *const *h, int k, int mode, uint8_t *out, float *sums);
    void StereoTo(const float *left, const float *right, uint8_t *out, float *sums);

    int32_t m_position = 1;  // the ring position, as in SynthRingState
    bool m_wide = false;
    // m_window[x][r] = W[32 r + x] of the 17 x 32 window (x = 0..31, r = 0..16).
    alignas(32) float m_window[32][kStride] = {};
    // [channel][half][column][row]: element (row, column) of a half of SynthRingState.
    alignas(32) float m_history[2][2][16][kStride] = {};
};

}  // namespace taramil
