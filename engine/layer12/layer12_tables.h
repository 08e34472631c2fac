// Tables shared by the Layer I and Layer II decoders, and the Layer II table choice.
#pragma once

#include <cstdint>

#include "input/frame_header.h"

namespace taramil {

// One entry of a Layer II allocation table: {bits, d}. Entry 0 of a subband's block is
// {nbal, 0}; for an allocation a, d > 0 means three samples grouped into one codeword
// of d levels, d < 0 means one code of `bits` bits per sample, centred by adding d.
struct AllocEntry {
    int16_t bits;
    int16_t d;
};

// Row r, scale index s: f[r] * 2^((3 - s) / 3); column 63 is 0.0 (silence).
// Row 0 is 0; rows 1, 2 are -2/3, +2/3; row r = 3..16 is 2 / (2^r - 1), the step of an
// r-bit code (row 2 serves 2-bit codes too); rows 17..20 are -4/5, -2/5, +2/5, +4/5 and
// rows 21..26 are -8/9, -4/9, -2/9, +2/9, +4/9, +8/9, the values of grouped samples.
// Row triples of grouped codewords, sample 0 first (the least significant base-L digit).
struct GroupTableSet {
    uint8_t levels3[27][3];
    uint8_t levels5[125][3];
    uint8_t levels9[729][3];
};

// The dequantisation tables, computed once per process (on first use, safely from any
// thread) and never written afterwards.
struct Layer12Tables {
    float ScaleMultipliers[27][64];
    GroupTableSet GroupTables;

    // The triples for a grouped class of `levels` (3, 5 or 9) levels, and their count
    // (levels^3); null for any other level count.
    const uint8_t (*GroupTableFor(int levels, int &count) const)[3];

    static const Layer12Tables &Get();
};

// The standard's five Layer II allocation tables (generated): every subband's block of
// 2^nbal entries, entry 0 being {nbal, 0}, the subbands one after the other.
extern const AllocEntry *const Layer2AllocTables[5];
extern const int32_t Layer2AllocTableSubbands[5];  // 27, 30, 8, 12, 30
extern const int32_t Layer2AllocTableEntries[5];   // 288, 300, 80, 112, 196

// Table number by MPEG-1 sampling index (44.1, 48, 32 kHz), channel count (two, one) and
// bitrate index: the standard's choice by bitrate per channel. Free format (index 0) has
// the table of the high bitrates: table 0 at 48 kHz, table 1 at 44.1 and 32 kHz.
extern const uint8_t AllocTableChoice[3][2][16];

// The number (0..4) of the allocation table of a Layer II header, chosen by its lsf,
// samplingIndex, channelCount and bitrateIndex.
int Layer2TableNumber(const FrameHeader &h);

}  // namespace taramil
