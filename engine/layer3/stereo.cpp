// Intensity stereo: above the last nonzero band of channel 1, both channels are taken
// from channel 0's lines, weighted by the band's intensity position.
#include "layer3/stereo.h"

namespace taramil {

namespace {

// Position 7 marks a band that is not intensity coded.
constexpr int kNoIntensity = 7;

inline void ProcessLines(float *left, float *right, int first, int count, int stride,
                         float l, float r) {
    for (int k = 0, i = first; k < count; ++k, i += stride) {
        const float v = left[i];
        left[i] = v * l;
        right[i] = v * r;
    }
}

}  // namespace

void ApplyIntensityStereo(const Layer3DecoderTables &tables, float *left, float *right,
                          const int32_t *scf, const GranuleInfo &gi, int samplingIndex,
                          int msFlag, int lsf) {
    const float *ratioL;
    const float *ratioR;
    if (lsf) {
        const int s = gi.scalefac_compress & 1;
        ratioL = msFlag ? tables.lsfIsLMs[s] : tables.lsfIsL[s];
        ratioR = msFlag ? tables.lsfIsRMs[s] : tables.lsfIsR[s];
    } else {
        ratioL = msFlag ? tables.isRatioLMs : tables.isRatioL;
        ratioR = msFlag ? tables.isRatioRMs : tables.isRatioR;
    }
    // MPEG-1 positions have at most 4 bits and fit the 16-entry tables; LSF positions
    // have up to 5 bits and their tables hold all 32.
    const int positionMask = lsf ? 31 : 15;
    const ScaleBandTable &t = ScaleBandTables[samplingIndex];

    auto longBand = [&](int b, int p) {
        if (p == kNoIntensity) return;
        ProcessLines(left, right, t.longStart[b], t.longWidth[b], 1, ratioL[p], ratioR[p]);
    };

    if (gi.block_type != 2) {
        for (int b = gi.maxBandLong; b <= 20; ++b) longBand(b, scf[b] & positionMask);
        if (gi.maxBandLong <= 21) longBand(21, scf[20] & positionMask);
        return;
    }

    const int mixed = gi.mixed_block_flag;
    bool longToo = mixed != 0;
    for (int w = 0; w < 3; ++w) {
        if (gi.maxBand[w] > 3) longToo = false;
        auto shortBand = [&](int b, int p) {
            if (p == kNoIntensity) return;
            ProcessLines(left, right, t.shortStart[b] + w, t.shortWidth[b], 3, ratioL[p],
                         ratioR[p]);
        };
        for (int b = gi.maxBand[w]; b <= 11; ++b)
            shortBand(b, scf[3 * b + w - mixed] & positionMask);
        // Band 12 has no position of its own: it takes band 11's.
        shortBand(12, scf[33 + w - mixed] & positionMask);
    }
    if (longToo)
        for (int b = gi.maxBandLong; b <= 7; ++b) longBand(b, scf[b] & positionMask);
}

}  // namespace taramil
