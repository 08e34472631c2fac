// The synthesis computed one float at a time in the history layout of synth_tables.h.
// It is the portable form (chosen at build time with TARAMIL_SCALAR_SYNTHESIS) and the
// reference that the lane form is checked against: both give the same bits.
#pragma once

#include <cstdint>

#include "synthesis/synth_tables.h"

namespace taramil {

class ScalarSynthesis {
public:
    // Rebuilds the window for a volume factor (32768 = unity gain).
    void BuildWindow(int32_t scaleFactor) { BuildSynthWindow(m_window, scaleFactor); }
    void ClearHistory() { m_ring = SynthRingState{}; }

    // One time slot of one channel (0 or 1): transform into the history, window pass,
    // 16-bit samples to bytes 4n + 2c of `out`. Channel 0 moves the ring.
    void Channel(const float *block, int channel, uint8_t *out);
    // Channel 0's time slot written into both halves of each stereo frame.
    void Mono(const float *block, uint8_t *out);
    // Both channels of a time slot.
    void Stereo(const float *left, const float *right, uint8_t *out) {
        Channel(left, 0, out);
        Channel(right, 1, out);
    }
    // The same, giving the window sums themselves (before the 16-bit samples are cut from
    // them: full scale is 32768) as two floats per stereo frame: floats 2n + c of `sums`.
    void Channel(const float *block, int channel, float *sums);
    void Mono(const float *block, float *sums);
    void Stereo(const float *left, const float *right, float *sums) {
        Channel(left, 0, sums);
        Channel(right, 1, sums);
    }

private:
    template <class Pass, class Out>
    void ChannelTo(const float *block, int channel, Pass pass, Out out);

    SynthRingState m_ring;
    alignas(16) float m_window[kSynthWindowSize] = {};
};

}  // namespace taramil
