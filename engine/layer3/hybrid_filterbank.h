// Alias reduction and the hybrid filterbank of Layer III: each subband's 18 lines go
// through a 36- or three 12-point inverse MDCT, are windowed and overlap-added with the
// previous granule, giving 18 time slots of that subband for the polyphase synthesis.
#pragma once

#include <cstdint>

#include "layer3/granule.h"

namespace taramil {

// The second IMDCT halves of one channel: two buffers used alternately, `select` names
// the one holding the previous granule's overlap.
struct ChannelOverlap {
    alignas(32) float half[2][576] = {};
    int32_t select = 0;
};

// The alias butterflies at the subband boundaries of the granule's long-block part.
void Antialias(float *lines, const GranuleInfo &gi);

// The granule's lines of one channel into 18 time slots of 32 subband samples, with the
// channel's overlap.
void HybridSynthesis(float *lines, ChannelOverlap &overlap, float (*subbandSamples)[32],
                     const GranuleInfo &gi);

// The 36- and 12-point inverse MDCT of one subband with windowing and overlap-add.
// `out` is the subband's column of the subband samples (stride 32 from slot to slot).
// Imdct36 works on its 18 input lines in place.
void Imdct36(float *x, const float *prev, float *next, const float *window, float *out);
void Imdct12(const float *x, const float *prev, float *next, const float *window, float *out);
// Imdct36 of four neighbouring subbands sb .. sb + 3 (sb even) at once, with the windows
// of a block type (sign-alternated for the odd ones); the same results to the bit. The
// input lines are left unchanged.
void Imdct36Four(const float *lines, const float *prev, float *next, int blockType, float *out);
// Imdct12 of four neighbouring subbands sb .. sb + 3 (sb even) with the short windows.
void Imdct12Four(const float *lines, const float *prev, float *next, float *out);

}  // namespace taramil
