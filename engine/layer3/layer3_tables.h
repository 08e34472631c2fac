// The tables of the Layer III decoder: the constants every decoder shares, the
// standard's band and width tables, and the tables each decoder builds for itself.
#pragma once

#include <cstdint>

#include "layer3/granule.h"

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

// The tables every Layer III decoder shares, computed once per process (on first use,
// safely from any thread) and never written afterwards.
//
// GainTable[i] = 2^((46 - i) / 4). A granule's gain position is 256 - global_gain (+2
// under mid/side), plus 8 per subblock-gain step, plus the scale factor shifted by 1 or
// 2. The largest reachable index is 258 + 56 + (31 << 2) = 438, so the table is long
// enough for every position a bitstream can produce.
constexpr int kGainTableSize = 443;
// Power43Table()[i] = i^(4/3): 15 plus the largest 13-bit linbits value. Built on first
// use apart from the other tables: only values with linbits reach past entry 15, so a
// stream (or a short file) that never has them does not pay for the 8207 powers.
constexpr int kPower43TableSize = 8207;
const float *Power43Table();

struct Layer3Tables {
    float GainTable[kGainTableSize];
    float Power43Low[16];  // the first 16 entries of Power43Table(): values without linbits
    // Alias-reduction butterflies of the eight line pairs around every subband boundary.
    float AliasCa[8];
    float AliasCs[8];
    // Windows of block types 0-3 divided by the factor that the fast IMDCT leaves out;
    // the odd form has every odd entry negated (frequency inversion of odd subbands).
    float WindowTable[4][36];
    float WindowTableOdd[4][36];
    float Imdct36Scale[9];
    float Imdct12Scale[3];
    float Dct9Cos[3];
    float Dct9Cos18[3];
    float CosPi6;
    float CosPi3;
    // Subbands covered by long bands 0..i-1 (short bands 0..i-1), with one subband of
    // room for the alias butterflies; at most 32.
    int32_t LongBandLimit[9][23];
    int32_t ShortBandLimit[9][14];

    static const Layer3Tables &Get();
};

// MPEG-1 scale-factor widths slen1 and slen2 by scalefac_compress.
extern const int32_t SlenTable[2][16];
// Scale-factor bands per partition of an LSF granule: [long, short, mixed][row][partition].
extern const int32_t SfbPartitionTable[3][6][4];
// Pre-emphasis of long bands 0-21, and none.
extern const int32_t Pretab[22];
extern const int32_t NoPretab[22];

// The tables each decoder builds for itself when it is created: band maps per sampling
// rate, the packed LSF scale-factor widths and the intensity-stereo factors.
struct Layer3DecoderTables {
    Layer3DecoderTables() { Build(); }
    Layer3DecoderTables(const Layer3DecoderTables &) = delete;  // the begin/end pointers point inside
    Layer3DecoderTables &operator=(const Layer3DecoderTables &) = delete;
    void Build();

    BandMap mixedBandMap[9][38];  // 38 entries at the MPEG-1 rates, 36 at the LSF rates
    BandMap shortBandMap[9][39];
    BandMap longBandMap[9][22];
    const BandMap *bandMapBegin[9][3];  // [index][0 mixed, 1 short, 2 long]
    const BandMap *bandMapEnd[9][3];
    int32_t lsfSlenTable[512];    // packed LSF widths by scalefac_compress
    int32_t lsfSlenTableIs[256];  // the same for the intensity channel, by scalefac_compress / 2
    float isRatioL[16], isRatioR[16];
    float isRatioLMs[16], isRatioRMs[16];
    // LSF intensity factors by intensity_scale and position. Positions reach 31 (5-bit
    // widths), so the tables cover all 32 with the same rule.
    float lsfIsL[2][32], lsfIsR[2][32];
    float lsfIsLMs[2][32], lsfIsRMs[2][32];

private:
    void BuildBandMaps();
    void BuildLsfTables();
    void BuildIntensityTables();
};

}  // namespace taramil
