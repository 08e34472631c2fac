// What the Layer III stages hand each other: how one granule of one channel is coded
// (from the side information, completed by the spectral decoder and the stereo stage),
// and the scale-factor band maps the spectral decoder walks.
#pragma once

#include <cstdint>

namespace taramil {

struct GranuleInfo {
    int32_t scfsi = -1;           // MPEG-1 granule 1: scale-factor reuse bits; else -1
    int32_t part2_3_length = 0;   // bits of scale factors plus Huffman data
    int32_t big_values = 0;       // line pairs of the big-value region, at most 288
    int32_t scalefac_compress = 0;
    int32_t block_type = 0;       // 0 normal, 1 start, 2 short, 3 stop
    int32_t mixed_block_flag = 0;
    int32_t table_select[3] = {};
    int32_t maxBand[3] = {};      // per short window: one past the last nonzero band
    int32_t maxBandLong = 0;      // one past the last nonzero long band
    int32_t activeSubbands = 0;   // subbands the antialias and IMDCT process
    int32_t region1Start = 0;     // first line pair of Huffman region 1
    int32_t region2Start = 0;     // first line pair of Huffman region 2
    int32_t preflag = 0;
    int32_t scalefac_scale = 0;
    int32_t count1table_select = 0;
    int32_t shortGainBase[3] = {};  // GainTable position per short window
    int32_t gainBase = 0;           // GainTable position of the global gain
};

struct SideInfo {
    int32_t main_data_begin = 0;  // bytes of main data held in earlier frames
    int32_t private_bits = 0;
    GranuleInfo granules[2][2];   // [channel][granule]; LSF uses granule 0 only
};

// One scale-factor band (or one window of a short band) as the spectral decoder meets
// it: `pairs` line pairs from `startLine`, every third line for a short window (0-2),
// consecutive lines for a long band (window 3).
struct BandMap {
    int32_t pairs;
    int32_t startLine;
    int32_t window;
    int32_t band;
};

// Scale factors of one granule and channel, in the order the spectral decoder takes them.
constexpr int kScaleFactorCount = 39;

}  // namespace taramil
