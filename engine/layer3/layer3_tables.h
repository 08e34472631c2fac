// Module-level tables and working buffers of the Layer III decoder. There is one copy for
// the whole library: the tables are rebuilt by every FrameDecoder constructor, and the
// buffers are zero at load and carry the filterbank overlap from granule to granule.
#pragma once

#include <cstdint>

namespace taramil {

// Scale-factor bands of one sampling rate, in spectral lines of the 576-line granule.
struct ScaleBandTable {
    int32_t longStart[23];   // start line of long bands 0-21; the last value is 576
    int32_t longWidth[22];
    int32_t shortStart[14];  // start of short bands 0-12 in the window-interleaved granule
    int32_t shortWidth[13];  // width of a short band in one window
};

// Indexed by the header's samplingIndex.
extern const ScaleBandTable ScaleBandTables[9];

// GainTable[i] = 2^((46 - i) / 4). A granule's gain position is 256 - global_gain (+2
// under mid/side), plus 8 per subblock-gain step, plus the scale factor shifted by 1 or
// 2. The largest reachable index is 258 + 56 + (31 << 2) = 438, so the table is long
// enough for every position a bitstream can produce.
constexpr int kGainTableSize = 443;
extern float GainTable[kGainTableSize];

// Power43Table[i] = i^(4/3): 15 plus the largest 13-bit linbits value.
constexpr int kPower43TableSize = 8207;
extern float Power43Table[kPower43TableSize];

// Alias-reduction butterflies of the eight line pairs around every subband boundary.
extern float AliasCa[8];
extern float AliasCs[8];

// Windows of block types 0-3 divided by the factor that the fast IMDCT leaves out; the
// odd form has every odd entry negated (frequency inversion of odd subbands).
extern float WindowTable[4][36];
extern float WindowTableOdd[4][36];

extern float Imdct36Scale[9];
extern float Imdct12Scale[3];
extern float Dct9Cos[3];
extern float Dct9Cos18[3];
extern float CosPi6;
extern float CosPi3;

// Subbands covered by long bands 0..i-1 (short bands 0..i-1), with one subband of room
// for the alias butterflies; at most 32.
extern int32_t LongBandLimit[9][23];
extern int32_t ShortBandLimit[9][14];

// MPEG-1 scale-factor widths slen1 and slen2 by scalefac_compress.
extern const int32_t SlenTable[2][16];
// Scale-factor bands per partition of an LSF granule: [long, short, mixed][row][partition].
extern const int32_t SfbPartitionTable[3][6][4];
// Pre-emphasis of long bands 0-21, and none.
extern const int32_t Pretab[22];
extern const int32_t NoPretab[22];

// The windows of block types 0, 1 and 3 arranged for four subbands at once.
void BuildWindowLanes();

// Fills every computed table above.
void BuildLayer3Tables();

// Working buffers.
extern float Spectrum[2][576];              // requantised lines per channel
extern float SubbandSamples[2][18][32];     // [channel][time slot][subband]
extern float OverlapBuffer[2][2][576];      // [channel][half][18 * subband + n]
extern int32_t OverlapSelect[2];            // half holding the previous overlap

// Forgets the overlap of every granule decoded so far, so that the next granule starts
// from silence instead of adding the tail of another file or another position.
void ClearLayer3Overlap();

}  // namespace taramil
