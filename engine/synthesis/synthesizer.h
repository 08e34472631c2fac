// Polyphase synthesis filterbank: 32 subband samples of one channel and time slot become
// 32 16-bit PCM samples, scaled by the volume factor (folded into the window), truncated
// toward zero and saturated. The equaliser scales the subbands first.
//
// One synthesizer per stream: it holds the history of the last 16 time slots of both
// channels, the window for its volume factor and the equaliser gains it applies.
//
// The arithmetic runs on float lanes (vector_synthesis.h: SSE2 and AVX2 on x86, the
// compiler's own vector code elsewhere) unless the build asks for the scalar form with
// TARAMIL_SCALAR_SYNTHESIS; both give the same bits.
#pragma once

#include <cstdint>

#include "synthesis/scalar_synthesis.h"
#include "synthesis/synth_tables.h"
#include "synthesis/vector_synthesis.h"

namespace taramil {

#if defined(TARAMIL_SCALAR_SYNTHESIS)
using SynthesisCore = ScalarSynthesis;
#else
using SynthesisCore = VectorSynthesis;
#endif

class Synthesizer {
public:
    // PCM bytes one time slot gives: 32 stereo frames of two 16-bit samples.
    static constexpr uint32_t kOutputStep = 128;
    static constexpr int32_t kUnityScale = 32768;

    Synthesizer() { BuildSynthTables(kUnityScale); }

    // Rebuilds the window for a volume factor (32768 = unity gain).
    void BuildSynthTables(int32_t scaleFactor);
    // The volume factor the window was built for.
    int32_t ScaleFactor() const { return m_scaleFactor; }

    // Gains per channel and subband, applied to every following time slot; null turns
    // the equaliser off.
    void SetEqualizer(const float (*gains)[32]);

    // Returns the history to silence at the first ring position, so that the next time
    // slot starts a playback from silence and every playback of a stream gives the same
    // samples, whatever was synthesised before.
    void ClearHistory() { m_core.ClearHistory(); }

    // Writes one channel's half of two-channel output: bytes 4n + 2c of `out`, n = 0..31.
    // Channel 0 must be called first in each time slot; it alone moves the history ring.
    // The block is scaled in place by the equaliser.
    void SynthFullStereo16(float *block, int channel, uint8_t *out);
    // A single-channel stream: writes each sample into both slots of a stereo frame.
    void SynthFullMonoToStereo16(float *block, uint8_t *out);

    // One time slot of a stream with `channels` channels (1 or 2) into `out`.
    // Gives the same samples as the per-channel entries, with both channels in one pass.
    // While window sums are asked for (see SumsTo), they go there instead.
    void Slot(int channels, float *left, float *right, uint8_t *out) {
        if (m_sums) {
            SlotSums(channels, left, right);
            return;
        }
        if (channels == 1) {
            SynthFullMonoToStereo16(left, out);
        } else {
            SynthStereo16(left, right, out);
        }
    }
    // Both channels of a two-channel time slot: SynthFullStereo16 for 0, then for 1.
    void SynthStereo16(float *left, float *right, uint8_t *out);

    // Window sums instead of 16-bit samples: the time slots that follow write the sums
    // themselves (before any rounding or clipping; full scale is 32768, and sums beyond
    // it are kept) to `sums`, two floats per stereo frame, 64 floats a slot, up to
    // `capacity` floats (slots past it are not kept); null goes back to 16-bit samples.
    // The 16-bit samples the engine gives are ToPcm16 of these sums.
    void SumsTo(float *sums, uint32_t capacity) {
        m_sums = sums;
        m_sumsCapacity = capacity;
        m_sumsFill = 0;
    }
    // Floats written to the sums since SumsTo.
    uint32_t SumsFill() const { return m_sumsFill; }
    static constexpr uint32_t kSumsStep = 64;

private:
    void SlotSums(int channels, float *left, float *right);

    float *m_sums = nullptr;
    uint32_t m_sumsCapacity = 0;
    uint32_t m_sumsFill = 0;
    alignas(16) float m_spareSums[kSumsStep] = {};
    SynthesisCore m_core;
    int32_t m_scaleFactor = kUnityScale;
    bool m_equalizerOn = false;
    float m_gains[2][32] = {};
};

}  // namespace taramil
