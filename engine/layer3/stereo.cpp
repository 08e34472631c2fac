// Intensity stereo: above the last nonzero band of channel 1, both channels are taken
// from channel 0's lines, weighted by the band's intensity position. (Mid/side needs no
// pass of its own: it happens in the store of channel 1's spectral decoding.)
#include "layer3/stereo.h"

namespace taramil {

namespace {

// MPEG-1: position 7 marks a band that is not intensity coded.
constexpr int kNoIntensityMpeg1 = 7;

inline void ProcessLines(float *left, float *right, int first, int count, int stride,
                         float l, float r) {
    for (int k = 0, i = first; k < count; ++k, i += stride) {
        const float v = left[i];
        left[i] = v * l;
        right[i] = v * r;
    }
}

// LSF: the position that marks a band as not intensity coded is the all-ones value of
// the width its scale factor was sent with, so it changes from partition to partition
// (and is 0 where the width is 0). One entry per scale-factor slot, in the order the
// LSF reader stores them; slots that are never sent get -1.
void LsfIllegalPositions(const Layer3DecoderTables &d, const GranuleInfo &gi,
                         int32_t (&illegal)[kScaleFactorCount]) {
    int32_t packed = d.lsfSlenTableIs[(gi.scalefac_compress >> 1) & 255];
    const int kind = gi.block_type != 2 ? 0 : gi.mixed_block_flag ? 2 : 1;
    const int row = (packed >> 12) & 7;
    int n = 0;
    for (int p = 0; p < 4; ++p) {
        const int width = packed & 7;
        for (int i = 0; i < SfbPartitionTable[kind][row][p]; ++i) illegal[n++] = (1 << width) - 1;
        packed >>= 3;
    }
    while (n < kScaleFactorCount) illegal[n++] = -1;
}

}  // namespace

void ApplyIntensityStereo(const Layer3DecoderTables &tables, float *left, float *right,
                          const int32_t *scf, const GranuleInfo &gi, int samplingIndex,
                          int msFlag, int lsf) {
    const float *ratioL;
    const float *ratioR;
    int32_t illegal[kScaleFactorCount];
    if (lsf) {
        const int s = gi.scalefac_compress & 1;
        ratioL = msFlag ? tables.lsfIsLMs[s] : tables.lsfIsL[s];
        ratioR = msFlag ? tables.lsfIsRMs[s] : tables.lsfIsR[s];
        LsfIllegalPositions(tables, gi, illegal);
    } else {
        ratioL = msFlag ? tables.isRatioLMs : tables.isRatioL;
        ratioR = msFlag ? tables.isRatioRMs : tables.isRatioR;
        for (int32_t &v : illegal) v = kNoIntensityMpeg1;
    }
    // MPEG-1 positions have at most 4 bits and fit the 16-entry tables; LSF positions
    // have up to 5 bits and their tables hold all 32.
    const int positionMask = lsf ? 31 : 15;
    const ScaleBandTable &t = ScaleBandTables[samplingIndex];

    // The lines of one band, weighted by position p unless p is the band's illegal one.
    auto band = [&](int first, int count, int stride, int p, int illegalP) {
        if (p == illegalP) return;
        ProcessLines(left, right, first, count, stride, ratioL[p & positionMask],
                     ratioR[p & positionMask]);
    };
    // Band `b` with the position (and illegal position) held in scale-factor slot `slot`.
    auto longBand = [&](int b, int slot) {
        band(t.longStart[b], t.longWidth[b], 1, scf[slot], illegal[slot]);
    };

    if (gi.block_type != 2) {
        for (int b = gi.maxBandLong; b <= 20; ++b) longBand(b, b);
        // Band 21 has no position of its own: it takes band 20's. In LSF, when band 20
        // holds coded values of channel 1 it has no position to give, and band 21 gets
        // position 0 (both channels take channel 0's value); MPEG-1 streams keep band
        // 20's value there.
        if (gi.maxBandLong <= 20 || (!lsf && gi.maxBandLong == 21))
            longBand(21, 20);
        else if (gi.maxBandLong == 21)
            band(t.longStart[21], t.longWidth[21], 1, 0, -1);
        return;
    }

    // A mixed granule starts with the long bands below line 36: bands 0-7 at the MPEG-1
    // rates, 0-5 at the LSF rates. Its short bands follow from band 3 on.
    const int mixed = gi.mixed_block_flag;
    const int longBands = mixed ? (lsf ? 6 : 8) : 0;
    bool longToo = mixed != 0;
    for (int w = 0; w < 3; ++w) {
        if (gi.maxBand[w] > 3) longToo = false;
        auto shortBand = [&](int b, int p, int illegalP) {
            band(t.shortStart[b] + w, t.shortWidth[b], 3, p, illegalP);
        };
        const int slot0 = mixed ? longBands - 9 + w : w;  // slot of band 0 in this window
        const int first = mixed && gi.maxBand[w] < 3 ? 3 : gi.maxBand[w];
        for (int b = first; b <= 11; ++b)
            shortBand(b, scf[slot0 + 3 * b], illegal[slot0 + 3 * b]);
        // Band 12 takes band 11's position as band 21 takes band 20's; when channel 1
        // holds values in band 12 of this window, it is not intensity coded at all.
        if (gi.maxBand[w] <= 11 || (!lsf && gi.maxBand[w] == 12))
            shortBand(12, scf[slot0 + 33], illegal[slot0 + 33]);
        else if (gi.maxBand[w] == 12)
            shortBand(12, 0, -1);
    }
    if (longToo)
        for (int b = gi.maxBandLong; b < longBands; ++b) longBand(b, b);
}

}  // namespace taramil
