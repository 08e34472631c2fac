// Tables shared by the Layer I and Layer II decoders, and the Layer II table choice.
#pragma once

#include <cstdint>

#include "input/frame_header.h"

namespace taramil {

// Row r, scale index s: f[r] * 2^((3 - s) / 3); column 63 is 0.0 (silence).
extern float ScaleMultipliers[27][64];

// Fills ScaleMultipliers and the grouping tables; run by every FrameDecoder constructor.
void BuildLayer12Tables();

// Sets h.allocTable and h.sbLimit for a Layer II header (needs lsf, samplingIndex,
// channelCount and bitrateIndex).
void SelectLayer2Table(FrameHeader &h);

}  // namespace taramil
