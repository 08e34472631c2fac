// Layer III side information and scale factors, read at the bit cursor.
#pragma once

#include <cstdint>

#include "input/bit_reader.h"
#include "layer3/granule.h"
#include "layer3/layer3_tables.h"

namespace taramil {

// Side information of an MPEG-1 frame (two granules) or an LSF frame (one granule).
// False for a frame that cannot be decoded (a window-switched granule that claims block
// type 0); the frame is then skipped.
bool ReadSideInfo(BitReader &in, SideInfo &si, int channels, int msFlag, int samplingIndex);
bool ReadSideInfoLsf(BitReader &in, SideInfo &si, int channels, int msFlag, int samplingIndex);

// Scale factors of one granule and channel; the result is the number of bits read.
int ReadScaleFactors(BitReader &in, int32_t *scf, const GranuleInfo &gi);
// LSF: the widths come from the decoder's packed tables (`intensity` for the
// intensity-coded right channel of a joint-stereo frame); sets gi.preflag.
int ReadScaleFactorsLsf(BitReader &in, const Layer3DecoderTables &tables, int32_t *scf,
                        GranuleInfo &gi, int intensity);

}  // namespace taramil
