#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"

namespace taramil {
namespace {

using test::BitWriter;
using test::DecoderFixture;
using test::GranuleFields;
using test::WriteGranule;

// Side information of a whole frame with the same fields in every granule and channel.
BitWriter SideInfoBits(bool lsf, int channels, const GranuleFields &g, int mainDataBegin = 0,
                       int scfsi = 0) {
    BitWriter w;
    w.Put(mainDataBegin, lsf ? 8 : 9);
    w.Put(0, lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3));
    if (!lsf)
        for (int ch = 0; ch < channels; ++ch) w.Put(scfsi, 4);
    for (int gr = 0; gr < (lsf ? 1 : 2); ++gr)
        for (int ch = 0; ch < channels; ++ch) WriteGranule(w, g, lsf);
    return w;
}

class SideInfoTest : public ::testing::Test {
protected:
    bool Read(const BitWriter &w, bool lsf, int channels, int ms, int index = 0) {
        f.Load(w);
        return lsf ? f.ReadSideInfoLsf(si, channels, ms, index)
                   : f.ReadSideInfo(si, channels, ms, index);
    }
    DecoderFixture f;
    SideInfo si;
};

TEST_F(SideInfoTest, LengthsInBytes) {
    struct Case { bool lsf; int channels; int bytes; };
    for (const Case c : {Case{false, 1, 17}, Case{false, 2, 32}, Case{true, 1, 9},
                         Case{true, 2, 17}}) {
        GranuleFields g;
        g.part2_3_length = 1234;
        EXPECT_TRUE(Read(SideInfoBits(c.lsf, c.channels, g, 77), c.lsf, c.channels, 0));
        EXPECT_EQ(f.Position(), c.bytes * 8) << c.lsf << " " << c.channels;
        EXPECT_EQ(si.main_data_begin, 77);
        EXPECT_EQ(si.granules[c.channels - 1][0].part2_3_length, 1234);
    }
}

TEST_F(SideInfoTest, LongBlockFields) {
    GranuleFields g;
    g.big_values = 300;  // clamped to 288
    g.global_gain = 200;
    g.scalefac_compress = 9;
    g.table_select[0] = 1;
    g.table_select[1] = 17;
    g.table_select[2] = 31;
    g.region0_count = 7;
    g.region1_count = 2;
    g.preflag = 1;
    g.scalefac_scale = 1;
    g.count1table_select = 1;
    ASSERT_TRUE(Read(SideInfoBits(false, 2, g, 0, 5), false, 2, 0));
    const GranuleInfo &gi = si.granules[1][1];
    EXPECT_EQ(si.granules[0][0].scfsi, -1);
    EXPECT_EQ(gi.scfsi, 5);
    EXPECT_EQ(gi.big_values, 288);
    EXPECT_EQ(gi.gainBase, 56);
    EXPECT_EQ(gi.scalefac_compress, 9);
    EXPECT_EQ(gi.block_type, 0);
    EXPECT_EQ(gi.table_select[2], 31);
    EXPECT_EQ(gi.region1Start, ScaleBandTables[0].longStart[8] / 2);
    EXPECT_EQ(gi.region2Start, ScaleBandTables[0].longStart[11] / 2);
    EXPECT_EQ(gi.preflag, 1);
    EXPECT_EQ(gi.scalefac_scale, 1);
    EXPECT_EQ(gi.count1table_select, 1);
}

TEST_F(SideInfoTest, MidSideRaisesEveryGainBaseByTwo) {
    GranuleFields g;
    g.global_gain = 180;
    g.window_switching = 1;
    g.block_type = 2;
    g.subblock_gain[0] = 1;
    g.subblock_gain[2] = 7;
    for (int ms : {0, 1}) {
        ASSERT_TRUE(Read(SideInfoBits(false, 2, g), false, 2, ms));
        for (int ch = 0; ch < 2; ++ch)
            for (int gr = 0; gr < 2; ++gr) {
                const GranuleInfo &gi = si.granules[ch][gr];
                EXPECT_EQ(gi.gainBase, 76 + 2 * ms);
                EXPECT_EQ(gi.shortGainBase[0], 76 + 2 * ms + 8);
                EXPECT_EQ(gi.shortGainBase[1], 76 + 2 * ms);
                EXPECT_EQ(gi.shortGainBase[2], 76 + 2 * ms + 56);
            }
    }
}

TEST_F(SideInfoTest, WindowSwitchedRegions) {
    // Region 1 starts after long band 7 (block types 1 and 3) or short band 2 (type 2):
    // line 36 for MPEG-1, 54 / 36 for LSF, and 108 / 72 at 8000 Hz with its wider bands.
    struct Case { bool lsf; int index; int blockType; int region1; };
    for (const Case c : {Case{false, 0, 1, 18}, Case{false, 2, 2, 18}, Case{false, 1, 3, 18},
                         Case{true, 3, 1, 27}, Case{true, 4, 2, 18}, Case{true, 5, 3, 27},
                         Case{true, 6, 1, 27}, Case{true, 7, 2, 18}, Case{true, 8, 1, 54},
                         Case{true, 8, 2, 36}, Case{true, 8, 3, 54}}) {
        GranuleFields g;
        g.window_switching = 1;
        g.block_type = c.blockType;
        g.table_select[0] = 5;
        g.table_select[1] = 6;
        ASSERT_TRUE(Read(SideInfoBits(c.lsf, 1, g), c.lsf, 1, 0, c.index));
        const GranuleInfo &gi = si.granules[0][0];
        EXPECT_EQ(gi.block_type, c.blockType);
        EXPECT_EQ(gi.region1Start, c.region1) << c.lsf << " " << c.index << " " << c.blockType;
        EXPECT_EQ(gi.region2Start, 288);
        EXPECT_EQ(gi.table_select[1], 6);
        EXPECT_EQ(gi.table_select[2], 0);
    }
}

TEST_F(SideInfoTest, WindowSwitchingWithBlockTypeZeroIsRejected) {
    GranuleFields g;
    g.window_switching = 1;
    g.block_type = 0;
    EXPECT_FALSE(Read(SideInfoBits(false, 2, g), false, 2, 0));
    EXPECT_FALSE(Read(SideInfoBits(true, 1, g), true, 1, 0, 3));
}

TEST_F(SideInfoTest, RegionTwoPastTheTableIsEmpty) {
    GranuleFields g;
    g.region0_count = 15;
    g.region1_count = 7;
    ASSERT_TRUE(Read(SideInfoBits(false, 1, g), false, 1, 0));
    EXPECT_EQ(si.granules[0][0].region1Start, ScaleBandTables[0].longStart[16] / 2);
    EXPECT_EQ(si.granules[0][0].region2Start, 288);
}

class ScaleFactorTest : public ::testing::Test {
protected:
    DecoderFixture f;
    int32_t scf[kScaleFactorCount];
};

TEST_F(ScaleFactorTest, Mpeg1LongGranules) {
    // scalefac_compress 15: 11 values of 4 bits, 10 of 3 bits.
    BitWriter w;
    for (int i = 0; i < 11; ++i) w.Put(i + 4, 4);
    for (int i = 0; i < 10; ++i) w.Put(i % 8, 3);
    f.Load(w);
    GranuleInfo gi;
    gi.scalefac_compress = 15;
    EXPECT_EQ(f.ReadScaleFactors(scf, gi), 74);
    EXPECT_EQ(f.Position(), 74);
    EXPECT_EQ(scf[0], 4);
    EXPECT_EQ(scf[10], 14);
    EXPECT_EQ(scf[11], 0);
    EXPECT_EQ(scf[20], 1);
    EXPECT_EQ(scf[21], 0);

    // Granule 1 with every group reused reads nothing and keeps granule 0's values.
    gi.scfsi = 15;
    EXPECT_EQ(f.ReadScaleFactors(scf, gi), 0);
    EXPECT_EQ(f.Position(), 74);
    EXPECT_EQ(scf[10], 14);

    // Only the groups 6-10 and 16-20 read (scfsi bits 2 and 0 clear).
    BitWriter w2;
    for (int i = 0; i < 5; ++i) w2.Put(1, 4);
    for (int i = 0; i < 5; ++i) w2.Put(7, 3);
    f.Load(w2);
    gi.scfsi = 0b1010;
    EXPECT_EQ(f.ReadScaleFactors(scf, gi), 35);
    EXPECT_EQ(scf[5], 9);   // kept
    EXPECT_EQ(scf[6], 1);
    EXPECT_EQ(scf[10], 1);
    EXPECT_EQ(scf[15], 4);  // kept
    EXPECT_EQ(scf[16], 7);
}

TEST_F(ScaleFactorTest, Mpeg1ShortAndMixed) {
    struct Case { int mixed; int values; int bits; };
    for (const Case c : {Case{0, 39, 18 * 2 + 18 * 3}, Case{1, 38, 17 * 2 + 18 * 3}}) {
        BitWriter w;
        const int slen1Count = c.mixed ? 17 : 18;
        for (int i = 0; i < slen1Count; ++i) w.Put(3, 2);
        for (int i = 0; i < 18; ++i) w.Put(5, 3);
        f.Load(w);
        GranuleInfo gi;
        gi.scalefac_compress = 10;  // slen1 2, slen2 3
        gi.block_type = 2;
        gi.mixed_block_flag = c.mixed;
        for (int &v : scf) v = -1;
        EXPECT_EQ(f.ReadScaleFactors(scf, gi), c.bits);
        EXPECT_EQ(f.Position(), c.bits);
        EXPECT_EQ(scf[slen1Count - 1], 3);
        EXPECT_EQ(scf[slen1Count], 5);
        for (int i = c.values - 3; i < c.values; ++i) EXPECT_EQ(scf[i], 0) << i;
    }
}

TEST_F(ScaleFactorTest, LsfPartitions) {
    // scalefac_compress 500 on a long block: pre-emphasis, no bits, 22 zeros.
    f.Load(BitWriter());
    GranuleInfo gi;
    gi.scalefac_compress = 500;
    for (int &v : scf) v = -1;
    EXPECT_EQ(f.ReadScaleFactorsLsf(scf, gi, 0), 0);
    EXPECT_EQ(gi.preflag, 1);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(scf[i], 0);
    EXPECT_EQ(f.Position(), 0);

    // scalefac_compress 399: widths 4, 4, 3, 3 over 6, 5, 5, 5 bands (row 0, long).
    BitWriter w;
    for (int i = 0; i < 6; ++i) w.Put(15, 4);
    for (int i = 0; i < 5; ++i) w.Put(9, 4);
    for (int i = 0; i < 5; ++i) w.Put(7, 3);
    for (int i = 0; i < 5; ++i) w.Put(2, 3);
    f.Load(w);
    gi.scalefac_compress = 399;
    EXPECT_EQ(f.ReadScaleFactorsLsf(scf, gi, 0), 6 * 4 + 5 * 4 + 5 * 3 + 5 * 3);
    EXPECT_EQ(gi.preflag, 0);
    EXPECT_EQ(scf[5], 15);
    EXPECT_EQ(scf[6], 9);
    EXPECT_EQ(scf[11], 7);
    EXPECT_EQ(scf[20], 2);
    EXPECT_EQ(scf[21], 0);

    // Intensity channel, scalefac_compress 2 * 179 + 1: table entry 179, widths 4, 5, 5
    // over the short-block row 3 partitions 12, 12, 12; then three zeros.
    BitWriter wi;
    for (int i = 0; i < 12; ++i) wi.Put(1, 4);
    for (int i = 0; i < 12; ++i) wi.Put(31, 5);
    for (int i = 0; i < 12; ++i) wi.Put(16, 5);
    f.Load(wi);
    gi.scalefac_compress = 359;
    gi.block_type = 2;
    for (int &v : scf) v = -1;
    EXPECT_EQ(f.ReadScaleFactorsLsf(scf, gi, 1), 12 * 4 + 24 * 5);
    EXPECT_EQ(gi.preflag, 0);
    EXPECT_EQ(scf[11], 1);
    EXPECT_EQ(scf[12], 31);
    EXPECT_EQ(scf[35], 16);
    for (int i = 36; i < 39; ++i) EXPECT_EQ(scf[i], 0);
}

// The number of scale factors in each of the four partitions of an MPEG-2 (LSF) granule,
// by block kind (long, short, mixed) and partition row: the standard's numbers
// (ISO/IEC 13818-3, nr_of_sfb_block), written out here on their own; a short-block
// count is the bands times three windows.
constexpr int kStandardPartitions[3][6][4] = {
    {{6, 5, 5, 5}, {6, 5, 7, 3}, {11, 10, 0, 0}, {7, 7, 7, 0}, {6, 6, 6, 3}, {8, 8, 5, 0}},
    {{9, 9, 9, 9}, {9, 9, 12, 6}, {18, 18, 0, 0}, {12, 12, 12, 0}, {12, 9, 9, 6}, {15, 12, 9, 0}},
    {{6, 9, 9, 9}, {6, 9, 12, 6}, {15, 18, 0, 0}, {6, 15, 12, 0}, {6, 12, 9, 6}, {6, 18, 9, 0}},
};

TEST_F(ScaleFactorTest, LsfPartitionTableIsTheStandards) {
    const char *const kinds[3] = {"long", "short", "mixed"};
    for (int kind = 0; kind < 3; ++kind)
        for (int row = 0; row < 6; ++row)
            for (int p = 0; p < 4; ++p)
                EXPECT_EQ(SfbPartitionTable[kind][row][p], kStandardPartitions[kind][row][p])
                    << kinds[kind] << " row " << row << " partition " << p;
}

// A granule of every block kind and partition row with known scale factors: each
// partition's values are read with its width and land at the positions the standard's
// counts give, and the granule takes exactly the bits they make.
TEST_F(ScaleFactorTest, LsfGranulesOfEveryRowAndBlockKind) {
    // The scale-factor compression value that selects each row, with the widths it
    // gives (13818-3: rows 0-2 for the plain channels, 3-5 for the intensity channel,
    // whose table is indexed by half the value).
    const struct { int row, compress, intensity, width[4]; } rows[] = {
        {0, 399, 0, {4, 4, 3, 3}},  // 5 * 5 * 4 * 4 combinations, the last one
        {1, 499, 0, {4, 4, 3, 0}},  // 400 + 99
        {2, 511, 0, {3, 2, 0, 0}},  // 500 + 11, pre-emphasis
        {3, 359, 1, {4, 5, 5, 0}},  // intensity entry 179
        {4, 487, 1, {3, 3, 3, 0}},  // intensity entry 180 + 63
        {5, 511, 1, {3, 2, 0, 0}},  // intensity entry 244 + 11
    };
    const char *const kinds[3] = {"long", "short", "mixed"};
    for (int kind = 0; kind < 3; ++kind)
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(kinds[kind]) + " row " + std::to_string(r.row));
            BitWriter w;
            std::vector<int> expected;
            int bits = 0;
            for (int p = 0; p < 4; ++p) {
                const int count = kStandardPartitions[kind][r.row][p];
                for (int i = 0; i < count; ++i) {
                    // Values that tell the partitions apart: the partition number in the
                    // low bits, the position above them, within the width.
                    const int width = r.width[p];
                    const int value = width == 0 ? 0 : ((i << 2) | p | 1) & ((1 << width) - 1);
                    if (width) w.Put(uint32_t(value), width);
                    expected.push_back(value);
                    bits += width;
                }
            }
            w.Put(0x5A5A, 16);  // what follows the scale factors
            f.Load(w);
            GranuleInfo gi;
            gi.scalefac_compress = r.compress;
            gi.block_type = kind == 0 ? 0 : 2;
            gi.mixed_block_flag = kind == 2 ? 1 : 0;
            for (int &v : scf) v = -1;
            EXPECT_EQ(f.ReadScaleFactorsLsf(scf, gi, r.intensity), bits);
            EXPECT_EQ(f.Position(), bits);
            EXPECT_EQ(gi.preflag, r.row == 2 ? 1 : 0);
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(scf[i], expected[i]) << "value " << i;
            EXPECT_EQ(scf[expected.size()], 0);  // the bands past the partitions are zero
        }
}

}  // namespace
}  // namespace taramil
