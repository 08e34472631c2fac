// The dequantisation tables shared by Layers I and II, the generated allocation tables
// and the choice among them.
#include <gtest/gtest.h>

#include <cmath>

#include "layer12/layer12_tables.h"

namespace taramil {
namespace {

const Layer12Tables &kTables = Layer12Tables::Get();

class Layer12TablesTest : public ::testing::Test {
protected:
};

TEST_F(Layer12TablesTest, ScaleMultipliersCombineClassAndScaleFactor) {
    const struct { int row, scale; double value; } cases[] = {
        {0, 0, 0.0},          {1, 0, -4.0 / 3},      {2, 0, 4.0 / 3},
        {2, 3, 2.0 / 3},      {3, 0, 4.0 / 7},       {16, 0, 4.0 / 65535},
        {17, 3, -4.0 / 5},    {20, 6, 0.4},          {21, 3, -8.0 / 9},
        {26, 62, 8.0 / 9 * std::pow(2.0, -59.0 / 3)}, {5, 1, 2.0 / 31 * std::pow(2.0, 2.0 / 3)}};
    for (auto c : cases)
        EXPECT_EQ(kTables.ScaleMultipliers[c.row][c.scale], float(c.value))
            << "row " << c.row << " scale " << c.scale;
    for (int r = 0; r < 27; ++r) EXPECT_EQ(kTables.ScaleMultipliers[r][63], 0.0f) << r;
}

TEST_F(Layer12TablesTest, GroupTablesSplitCodewordsLeastSignificantDigitFirst) {
    // Digit v of L levels stands for (2v - (L - 1)) / L.
    auto value = [](int row) { return kTables.ScaleMultipliers[row][3]; };  // scale index 3: x1
    const struct { int levels, code, v0, v1, v2; } cases[] = {
        {3, 0, 0, 0, 0}, {3, 5, 2, 1, 0}, {3, 26, 2, 2, 2}, {5, 7, 2, 1, 0},
        {5, 124, 4, 4, 4}, {9, 100, 1, 2, 1}, {9, 728, 8, 8, 8}, {9, 4 * 81 + 4 * 9 + 4, 4, 4, 4}};
    for (auto c : cases) {
        int count = 0;
        const uint8_t(*table)[3] = kTables.GroupTableFor(c.levels, count);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(count, c.levels * c.levels * c.levels);
        const int digits[3] = {c.v0, c.v1, c.v2};
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(value(table[c.code][i]), float(2 * digits[i] - (c.levels - 1)) / c.levels)
                << c.levels << " levels, code " << c.code << ", sample " << i;
    }
    int count = 1;
    EXPECT_EQ(kTables.GroupTableFor(7, count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(Layer12TablesTest, AllocationTablesHaveTheStandardsShape) {
    const int subbands[5] = {27, 30, 8, 12, 30};
    const int entries[5] = {288, 300, 80, 112, 196};
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(Layer2AllocTableSubbands[n], subbands[n]);
        EXPECT_EQ(Layer2AllocTableEntries[n], entries[n]);
        // Walking the blocks by their nbal lands exactly on the end.
        const AllocEntry *t = Layer2AllocTables[n];
        int pos = 0;
        for (int sb = 0; sb < subbands[n]; ++sb) {
            ASSERT_EQ(t[pos].d, 0);
            ASSERT_GE(t[pos].bits, 2);
            ASSERT_LE(t[pos].bits, 4);
            for (int a = 1; a < (1 << t[pos].bits); ++a) {
                const AllocEntry e = t[pos + a];
                if (e.d > 0) {
                    EXPECT_TRUE((e.bits == 5 && e.d == 3) || (e.bits == 7 && e.d == 5) ||
                                (e.bits == 10 && e.d == 9));
                } else {
                    EXPECT_EQ(e.d, -((1 << (e.bits - 1)) - 1));
                }
            }
            pos += 1 << t[pos].bits;
        }
        EXPECT_EQ(pos, entries[n]) << "table " << n;
    }
    const AllocEntry *t0 = Layer2AllocTables[0];
    const AllocEntry first[7] = {{4, 0}, {5, 3}, {3, -3}, {4, -7}, {5, -15}, {6, -31}, {7, -63}};
    for (int sb = 0; sb < 3; ++sb) {
        for (int a = 0; a < 7; ++a) {
            EXPECT_EQ(t0[16 * sb + a].bits, first[a].bits);
            EXPECT_EQ(t0[16 * sb + a].d, first[a].d);
        }
        EXPECT_EQ(t0[16 * sb + 15].bits, 16);
        EXPECT_EQ(t0[16 * sb + 15].d, -32767);
    }
    const AllocEntry last[4] = {{2, 0}, {5, 3}, {7, 5}, {16, -32767}};
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(t0[284 + a].bits, last[a].bits);
        EXPECT_EQ(t0[284 + a].d, last[a].d);
    }
}

TEST_F(Layer12TablesTest, TableChoiceFollowsBitratePerChannelAndRate) {
    const struct { int lsf, rate, channels, bitrate, table; } cases[] = {
        {0, 2, 2, 3, 3},   // 32 kHz, 48 kbit/s, two channels
        {0, 0, 1, 4, 0},   // 44.1 kHz, 64 kbit/s, one channel
        {0, 0, 2, 10, 1},  // 44.1 kHz, 192 kbit/s, two channels
        {0, 0, 2, 2, 2},   // 44.1 kHz, 48 kbit/s, two channels
        {0, 1, 2, 10, 0},  // 48 kHz, 192 kbit/s, two channels
        {0, 1, 1, 2, 2},   // 48 kHz, 48 kbit/s, one channel
        {0, 2, 1, 14, 1},  // 32 kHz, 384 kbit/s, one channel
        {0, 0, 2, 0, 1},   // free format: the table of the high bitrates
        {0, 0, 1, 0, 1},
        {0, 1, 2, 0, 0},
        {0, 2, 1, 0, 1},
        {0, 0, 2, 15, 0},  // forbidden index
        {1, 3, 2, 8, 4},   // MPEG-2, 22.05 kHz
        {1, 5, 1, 1, 4},   // MPEG-2, 16 kHz
        {1, 6, 2, 14, 4},  // MPEG-2.5
    };
    const int sbLimit[5] = {27, 30, 8, 12, 30};
    for (auto c : cases) {
        FrameHeader h;
        h.lsf = c.lsf;
        h.samplingIndex = c.rate;
        h.channelCount = c.channels;
        h.bitrateIndex = c.bitrate;
        EXPECT_EQ(Layer2TableNumber(h), c.table)
            << "rate " << c.rate << " channels " << c.channels << " bitrate " << c.bitrate;
        EXPECT_EQ(Layer2AllocTableSubbands[c.table], sbLimit[c.table]);
    }
}

// Every cell of the MPEG-1 table choice against the standard's rule (ISO/IEC 11172-3,
// Annex B, the legend of Table 3-B.2), applied to the bitrate per channel:
//   32 or 48 kbit/s per channel:           table C (2) at 48 and 44.1 kHz, D (3) at 32 kHz;
//   56 to 80 kbit/s per channel:           table A (0);
//   96 kbit/s per channel and more:        table A (0) at 48 kHz, B (1) at 44.1 and 32 kHz.
// Combinations the standard does not allow (two channels at 32, 48, 56 or 80 kbit/s,
// one channel above 192 kbit/s) follow the same rule.
// Free format (index 0) is listed with the high bitrates: table A at 48 kHz, B at 44.1
// and 32 kHz. The forbidden index 15 falls to table A.
TEST_F(Layer12TablesTest, TableChoiceOfEveryRateChannelCountAndBitrateFollowsTheRule) {
    // Layer II bitrates in kbit/s by bitrate index (ISO/IEC 11172-3, 2.4.2.3).
    const int kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    const char *const rateName[3] = {"44.1 kHz", "48 kHz", "32 kHz"};
    auto expected = [&](int rate, int channels, int index) {
        if (index == 0) return rate == 1 ? 0 : 1;
        if (index == 15) return 0;
        const int perChannel = kbps[index] / channels;
        if (perChannel <= 48) return rate == 2 ? 3 : 2;
        if (perChannel <= 80) return 0;
        return rate == 1 ? 0 : 1;
    };
    int checked = 0;
    for (int rate = 0; rate < 3; ++rate)
        for (int channels : {2, 1})
            for (int index = 0; index < 16; ++index) {
                FrameHeader h;
                h.lsf = 0;
                h.samplingIndex = rate;
                h.channelCount = channels;
                h.bitrateIndex = index;
                EXPECT_EQ(Layer2TableNumber(h), expected(rate, channels, index))
                    << rateName[rate] << ", " << channels << " channel(s), " << kbps[index]
                    << " kbit/s (index " << index << ")";
                ++checked;
            }
    EXPECT_EQ(checked, 96);
    // Spot cells named in the standard's legend, written out.
    const struct { int rate, channels, index, table; } named[] = {
        {0, 2, 9, 0},   // 44.1 kHz stereo 160 kbit/s: 80 per channel, table A
        {0, 2, 10, 1},  // 44.1 kHz stereo 192 kbit/s: 96 per channel, table B
        {1, 2, 14, 0},  // 48 kHz stereo 384 kbit/s: table A
        {2, 1, 2, 3},   // 32 kHz mono 48 kbit/s: table D
        {1, 1, 1, 2},   // 48 kHz mono 32 kbit/s: table C
    };
    for (auto c : named) {
        FrameHeader h;
        h.samplingIndex = c.rate;
        h.channelCount = c.channels;
        h.bitrateIndex = c.index;
        EXPECT_EQ(Layer2TableNumber(h), c.table) << c.rate << "/" << c.channels << "/" << c.index;
    }
}

}  // namespace
}  // namespace taramil
