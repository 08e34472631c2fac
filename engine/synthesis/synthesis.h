// Polyphase synthesis filterbank: 32 subband samples of one channel and time slot become
// 32 16-bit PCM samples, scaled by the engine's volume factor (folded into the window),
// truncated toward zero and saturated. The equaliser scales the subbands first.
#pragma once

#include <cstdint>

#include "input/frame_header.h"

namespace taramil {

struct EngineState;

// Rebuilds the transform constants and the window for a volume factor (32768 = unity).
void BuildSynthTables(int32_t scaleFactor);

// Writes one channel's half of two-channel output: bytes 4n + 2c of `out`, n = 0..31.
// Channel 0 must be called first in each time slot; it alone moves the history ring.
void SynthFullStereo16(EngineState *engine, float *block, int channel, uint8_t *out);

// A single-channel stream: writes each sample into both slots of a stereo frame.
void SynthFullMonoToStereo16(EngineState *engine, float *block, uint8_t *out);

// Returns the history ring to its state at load (silence, first position), so that the
// next time slot starts a playback from silence and every playback of a file gives the
// same samples, whatever was synthesised before.
void ClearSynthesisHistory();

// Stores the synthesis routines and outputStep (128) into the header.
void SelectSynthesis(FrameHeader &h);

}  // namespace taramil
