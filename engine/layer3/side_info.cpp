// Side information, scale factors and the main-data position of Layer III frames.
#include "layer3/side_info.h"

namespace taramil {

namespace {

// The fields of one granule and channel, in stream order. False when a window-switched
// granule claims block type 0, which no encoder may write.
bool ReadGranule(BitReader &s, GranuleInfo &gi, int lsf, int msFlag, int samplingIndex) {
    // Every field has a fixed width, so the reads must keep this order: an MPEG-1 granule takes 59
    // bits and an LSF one 63.
    gi.part2_3_length = int32_t(s.ReadBits(12));
    gi.big_values = int32_t(s.ReadBitsShort(9));
    // Nine bits can hold 511, but a granule has only 576 lines, which is 288 pairs.
    if (gi.big_values > 288) gi.big_values = 288;
    // The gain is stored inverted, so adding to gainBase makes the output quieter: a global gain
    // of 210 gives 46, or 48 under mid/side.
    const int globalGain = int(s.ReadBitsShort(8));
    // Under mid/side both channels carry an extra 1/sqrt(2): two quarter steps.
    gi.gainBase = 256 - globalGain + (msFlag ? 2 : 0);
    gi.scalefac_compress = int32_t(lsf ? s.ReadBits(9) : s.ReadBitsShort(4));
    bool valid = true;
    // Both branches consume 22 bits, so the fields after them sit at the same place either way.
    if (s.ReadBit()) {
        gi.block_type = int32_t(s.ReadBitsShort(2));
        gi.mixed_block_flag = int32_t(s.ReadBit());
        gi.table_select[0] = int32_t(s.ReadBitsShort(5));
        gi.table_select[1] = int32_t(s.ReadBitsShort(5));
        gi.table_select[2] = 0;
        for (int w = 0; w < 3; ++w)
            gi.shortGainBase[w] = gi.gainBase + 8 * int32_t(s.ReadBitsShort(3));
        // Region 0 holds the first three short bands or the first eight long bands:
        // line 36 or 54 at every rate but 8000 Hz, whose bands are twice as wide there.
        const ScaleBandTable &t = ScaleBandTables[samplingIndex];
        gi.region1Start = gi.block_type == 2 ? t.shortStart[3] / 2 : t.longStart[8] / 2;
        gi.region2Start = 288;
        // The remaining fields are still read after a bad block type, so the cursor ends where it
        // would for a valid granule.
        valid = gi.block_type != 0;
    } else {
        for (int r = 0; r < 3; ++r) gi.table_select[r] = int32_t(s.ReadBitsShort(5));
        const int region0Count = int(s.ReadBitsShort(4));
        const int region1Count = int(s.ReadBitsShort(3));
        const ScaleBandTable &t = ScaleBandTables[samplingIndex];
        // The stream sends each count less one: counts 7 and 5 put the boundaries at the starts of
        // bands 8 and 14.
        gi.region1Start = t.longStart[region0Count + 1] / 2;
        // A region-2 boundary past the last band (invalid) leaves region 2 empty.
        const int end = region0Count + region1Count + 2;
        // The largest counts give 15 + 7 + 2 = 24, beyond the last index used here, 22.
        gi.region2Start = end <= 22 ? t.longStart[end] / 2 : 288;
        gi.block_type = 0;
        gi.mixed_block_flag = 0;
        for (int w = 0; w < 3; ++w) gi.shortGainBase[w] = gi.gainBase;
    }
    // LSF streams do not send this flag; ReadScaleFactorsLsf derives it from the packed widths
    // instead.
    if (!lsf) gi.preflag = int32_t(s.ReadBit());
    gi.scalefac_scale = int32_t(s.ReadBit());
    gi.count1table_select = int32_t(s.ReadBit());
    return valid;
}

}  // namespace

bool ReadSideInfo(BitReader &s, SideInfo &si, int channels, int msFlag, int samplingIndex) {
    si.main_data_begin = int32_t(s.ReadBits(9));
    // The private bits fill the side information up to whole bytes: 9 + 5 + 4 + 2 * 59 = 136 bits
    // for mono, 9 + 3 + 8 + 4 * 59 = 256 for stereo.
    si.private_bits = int32_t(s.ReadBitsShort(channels == 1 ? 5 : 3));
    for (int ch = 0; ch < channels; ++ch) {
        // A negative value makes ReadScaleFactors read every long-block factor, as granule 0 has
        // no predecessor to share with.
        si.granules[ch][0].scfsi = -1;
        si.granules[ch][1].scfsi = int32_t(s.ReadBitsShort(4));
    }
    bool valid = true;
    for (int g = 0; g < 2; ++g)
        for (int ch = 0; ch < channels; ++ch)
            valid &= ReadGranule(s, si.granules[ch][g], 0, msFlag, samplingIndex);
    return valid;
}

bool ReadSideInfoLsf(BitReader &s, SideInfo &si, int channels, int msFlag, int samplingIndex) {
    si.main_data_begin = int32_t(s.ReadBits(8));
    si.private_bits = int32_t(s.ReadBitsShort(channels == 1 ? 1 : 2));
    bool valid = true;
    for (int ch = 0; ch < channels; ++ch) {
        si.granules[ch][0].scfsi = -1;
        si.granules[ch][0].preflag = 0;
        valid &= ReadGranule(s, si.granules[ch][0], 1, msFlag, samplingIndex);
    }
    return valid;
}

// For granule 1, scf must still hold the same channel's granule 0 values, because shared groups
// are left untouched. Short blocks fill up to 39 slots.
int ReadScaleFactors(BitReader &s, int32_t *scf, const GranuleInfo &gi) {
    const int slen1 = SlenTable[0][gi.scalefac_compress];
    const int slen2 = SlenTable[1][gi.scalefac_compress];
    int n = 0;
    // Short blocks ignore scfsi and always read a full set.
    if (gi.block_type == 2) {
        int longValues = 0, firstShort = 18;
        // A mixed granule has 8 long bands, then short bands 3 to 5 in three windows, so 17
        // factors use slen1 instead of 18.
        if (gi.mixed_block_flag) {
            longValues = 8;
            firstShort = 9;
        }
        for (int i = 0; i < longValues; ++i) scf[n++] = int32_t(s.ReadBitsShort(slen1));
        for (int i = 0; i < firstShort; ++i) scf[n++] = int32_t(s.ReadBitsShort(slen1));
        for (int i = 0; i < 18; ++i) scf[n++] = int32_t(s.ReadBitsShort(slen2));
        // The last short band has no factor in the stream; each window gets a zero.
        scf[n++] = 0;
        scf[n++] = 0;
        scf[n++] = 0;
        return (longValues + firstShort) * slen1 + 18 * slen2;
    }
    if (gi.scfsi < 0) {
        for (int i = 0; i < 11; ++i) scf[i] = int32_t(s.ReadBitsShort(slen1));
        for (int i = 11; i < 21; ++i) scf[i] = int32_t(s.ReadBitsShort(slen2));
        scf[21] = 0;
        return 11 * slen1 + 10 * slen2;
    }
    // Granule 1: a group whose selection bit is set keeps granule 0's values.
    static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
    int bits = 0;
    for (int group = 0; group < 4; ++group) {
        // The top bit belongs to group 0: scfsi 12 keeps bands 0 to 10 and reads only the ten
        // factors of the last two groups.
        if (gi.scfsi & (8 >> group)) continue;
        const int width = group < 2 ? slen1 : slen2;
        for (int i = kGroupStart[group]; i < kGroupStart[group + 1]; ++i)
            scf[i] = int32_t(s.ReadBitsShort(width));
        bits += width * (kGroupStart[group + 1] - kGroupStart[group]);
    }
    scf[21] = 0;
    return bits;
}

int ReadScaleFactorsLsf(BitReader &s, const Layer3DecoderTables &tables, int32_t *scf,
                        GranuleInfo &gi, int intensity) {
    // The packed word holds four 3-bit widths from the bottom up, the partition row in bits 12 to
    // 14 and preflag in bit 15. With intensity, the lowest bit of scalefac_compress selects the
    // ratio table in ApplyIntensityStereo, so it is shifted out here.
    int32_t packed = intensity ? tables.lsfSlenTableIs[gi.scalefac_compress >> 1]
                               : tables.lsfSlenTable[gi.scalefac_compress];
    gi.preflag = (packed >> 15) & 1;
    const int kind = gi.block_type != 2 ? 0 : gi.mixed_block_flag ? 2 : 1;
    // Row and preflag must be taken before the loop, which shifts packed down.
    const int row = (packed >> 12) & 7;
    int n = 0, bits = 0;
    for (int p = 0; p < 4; ++p) {
        const int width = packed & 7;
        const int count = SfbPartitionTable[kind][row][p];
        if (width != 0) {
            for (int i = 0; i < count; ++i) scf[n++] = int32_t(s.ReadBits(width));
            bits += width * count;
        } else {
            // A width of 0 sends nothing, yet its slots are cleared so that later partitions land
            // in place and no old values remain.
            for (int i = 0; i < count; ++i) scf[n++] = 0;
        }
        packed >>= 3;
    }
    // Adds 1 zero for long, 3 for short and 5 for mixed granules, covering the top band that has
    // no factor of its own.
    for (int i = 0; i < 2 * kind + 1; ++i) scf[n++] = 0;
    return bits;
}

}  // namespace taramil
