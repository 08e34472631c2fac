// Layer III intensity stereo. (Mid/side needs no pass of its own: it happens in the
// store of channel 1's spectral decoding.)
#pragma once

#include <cstdint>

#include "layer3/granule.h"
#include "layer3/layer3_tables.h"

namespace taramil {

// Above the last nonzero band of channel 1 (`gi` is channel 1's granule), both channels
// are taken from channel 0's lines, weighted by the band's intensity position in `scf`.
void ApplyIntensityStereo(const Layer3DecoderTables &tables, float *left, float *right,
                          const int32_t *scf, const GranuleInfo &gi, int samplingIndex,
                          int msFlag, int lsf);

}  // namespace taramil
