// Polyphase synthesis: the equaliser scales each channel's subbands, then the synthesis
// core transforms them into the history and runs the window sums.
#include "synthesis/synthesizer.h"

#include <cstring>

namespace taramil {

void Synthesizer::BuildSynthTables(int32_t scaleFactor) {
    m_scaleFactor = scaleFactor;
    m_core.BuildWindow(scaleFactor);
}

// The gains are copied, so the caller's array need not outlive the call; null leaves the stored
// ones unused.
void Synthesizer::SetEqualizer(const float (*gains)[32]) {
    m_equalizerOn = gains != nullptr;
    if (gains) std::memcpy(m_gains, gains, sizeof m_gains);
}

// Scales in place, so a block must pass through here only once per time slot.
void ApplyEqualizer(float *block, const float *gains) {
    for (int k = 0; k < 32; ++k) block[k] *= gains[k];
}

void Synthesizer::SynthFullStereo16(float *block, int channel, uint8_t *out) {
    // Any nonzero channel counts as 1, which keeps the index within the two gain rows.
    const int c = channel ? 1 : 0;
    if (m_equalizerOn) ApplyEqualizer(block, m_gains[c]);
    m_core.Channel(block, c, out);
}

void Synthesizer::SynthStereo16(float *left, float *right, uint8_t *out) {
    if (m_equalizerOn) {
        ApplyEqualizer(left, m_gains[0]);
        ApplyEqualizer(right, m_gains[1]);
    }
    m_core.Stereo(left, right, out);
}

void Synthesizer::SynthFullMonoToStereo16(float *block, uint8_t *out) {
    if (m_equalizerOn) ApplyEqualizer(block, m_gains[0]);
    m_core.Mono(block, out);
}

void Synthesizer::SlotSums(int channels, float *left, float *right) {
    // Only a whole slot goes to the caller's sums: with capacity 100 the first fills 64, and the
    // second, needing 128, lands in the spare buffer. It is still synthesised, because the history
    // must advance.
    float *out = m_sumsFill + kSumsStep <= m_sumsCapacity ? m_sums + m_sumsFill : m_spareSums;
    if (channels == 1) {
        if (m_equalizerOn) ApplyEqualizer(left, m_gains[0]);
        m_core.Mono(left, out);
    } else {
        if (m_equalizerOn) {
            ApplyEqualizer(left, m_gains[0]);
            ApplyEqualizer(right, m_gains[1]);
        }
        m_core.Stereo(left, right, out);
    }
    if (out != m_spareSums) m_sumsFill += kSumsStep;
}

}  // namespace taramil
