// STUB (synthesis).
#include "synthesis/synthesis.h"
namespace taramil {
void BuildSynthTables(int32_t) {}
void SynthFullStereo16(EngineState *, float *, int, uint8_t *) {}
void SynthFullMonoToStereo16(EngineState *, float *, uint8_t *) {}
void SelectSynthesis(FrameHeader &h) {
    h.synth = SynthFullStereo16;
    h.synthMono = SynthFullMonoToStereo16;
    // One time slot is 32 stereo frames of two 16-bit samples: 32 * 2 * 2 = 128 bytes.
    h.outputStep = 128;
}
}  // namespace taramil
