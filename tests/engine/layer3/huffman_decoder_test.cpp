#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "layer3/huffman_decoder.h"
#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"

namespace taramil {
namespace {

const Layer3Tables &kTables = Layer3Tables::Get();

using test::BitWriter;
using test::DecoderFixture;
using test::PairCode;
using test::QuadCode;

// A long-block granule of index 0 whose gain is 1 for scale factor 0.
GranuleInfo LongGranule(int bigValues, int part23, int table = 1) {
    GranuleInfo gi;
    gi.part2_3_length = part23;
    gi.big_values = bigValues;
    gi.gainBase = 46;
    gi.table_select[0] = gi.table_select[1] = gi.table_select[2] = table;
    gi.region1Start = gi.region2Start = 288;
    for (int &g : gi.shortGainBase) g = 46;
    return gi;
}

class HuffmanDecoderTest : public ::testing::Test {
protected:
    int Decode(const BitWriter &w, GranuleInfo &gi, int index = 0, int part2 = 0) {
        f.Load(w);
        for (float &v : lines) v = 7.0f;  // everything must be overwritten
        return f.DecodeSpectrum(lines, scf, gi, index, part2);
    }
    int NonzeroLines() const {
        int n = 0;
        for (float v : lines) n += v != 0.0f;
        return n;
    }
    DecoderFixture f;
    float lines[576];
    int32_t scf[kScaleFactorCount] = {};
};

TEST_F(HuffmanDecoderTest, EmptyGranule) {
    GranuleInfo gi = LongGranule(0, 0);
    EXPECT_EQ(Decode(BitWriter(), gi), 0);
    EXPECT_EQ(NonzeroLines(), 0);
    EXPECT_EQ(gi.maxBandLong, 0);
    EXPECT_EQ(gi.activeSubbands, 1);
    EXPECT_EQ(f.Position(), 0);
}

TEST_F(HuffmanDecoderTest, ShortAndMixedGranulesWithoutValues) {
    for (int mixed : {0, 1}) {
        GranuleInfo gi = LongGranule(0, 0);
        gi.block_type = 2;
        gi.mixed_block_flag = mixed;
        EXPECT_EQ(Decode(BitWriter(), gi), 0);
        EXPECT_EQ(NonzeroLines(), 0);
        for (int w = 0; w < 3; ++w) EXPECT_EQ(gi.maxBand[w], mixed ? 3 : 0);
        EXPECT_EQ(gi.activeSubbands, mixed ? kTables.ShortBandLimit[0][3] : 1);
    }
}

TEST_F(HuffmanDecoderTest, BigValuesWithLinbits) {
    // Table 16 (1 linbit): x = 15 with extra bit 1 is 16; y = 3; signs + and -.
    for (int extra : {0, 1}) {
        BitWriter w;
        w.PutCode(PairCode(16, 15, 3));
        w.Put(extra, 1);
        w.Put(0, 1);  // sign of x
        w.Put(1, 1);  // sign of y
        GranuleInfo gi = LongGranule(1, w.BitCount(), 16);
        EXPECT_EQ(Decode(w, gi), 0);
        EXPECT_EQ(lines[0], Power43Table()[15 + extra]);
        EXPECT_EQ(lines[1], -Power43Table()[3]);
        EXPECT_EQ(NonzeroLines(), 2);
        EXPECT_EQ(f.Position(), w.BitCount());
        EXPECT_EQ(gi.maxBandLong, 1);
        EXPECT_EQ(gi.activeSubbands, kTables.LongBandLimit[0][1]);
    }
}

TEST_F(HuffmanDecoderTest, BudgetAtTheEndOfTheGranule) {
    // Table 0 reads no bits: all 20 bits of the budget are stuffing, 16 and then 4.
    GranuleInfo silent = LongGranule(288, 20, 0);
    EXPECT_EQ(Decode(BitWriter(), silent), 0);
    EXPECT_EQ(f.Position(), 20);
    EXPECT_EQ(NonzeroLines(), 0);

    // The count1 region ends where the budget ends.
    BitWriter w;
    w.PutCode(PairCode(1, 1, 1));
    w.Put(0, 2);
    const int used = w.BitCount();
    GranuleInfo gi = LongGranule(1, used + 20 + 30);
    gi.count1table_select = 1;  // count1 table B: 4 bits per quadruple
    // Five quadruples of zeros make the count1 region stop once the budget is spent.
    for (int q = 0; q < 5; ++q) w.PutCode(QuadCode(33, 0));
    EXPECT_EQ(Decode(w, gi, 0, 30), 0);
    EXPECT_EQ(f.Position(), used + 20);

    // One bit too few: overrun.
    GranuleInfo short1 = LongGranule(1, used - 1);
    EXPECT_EQ(Decode(w, short1), 1);
    GranuleInfo scalesTooLong = LongGranule(1, 10);
    EXPECT_EQ(Decode(w, scalesTooLong, 0, 11), 1);
}

TEST_F(HuffmanDecoderTest, Count1CodeLongerThanTheBudget) {
    // Quadruple 1 in table A is "0101": with 3 bits left it decodes as zeros.
    BitWriter w;
    w.PutCode(QuadCode(32, 1));
    w.PutCode(QuadCode(32, 1));
    GranuleInfo gi = LongGranule(0, 3);
    EXPECT_EQ(Decode(w, gi), 0);
    EXPECT_EQ(NonzeroLines(), 0);
    EXPECT_EQ(f.Position(), 3);
    EXPECT_EQ(gi.maxBandLong, 0);
}

TEST_F(HuffmanDecoderTest, Count1SignBitThatDoesNotFit) {
    // Quadruple 8 (v set) is "0111": its sign bit would be bit 5 of a 4-bit budget. The
    // band counts as nonzero, the line stays 0.
    BitWriter w;
    w.PutCode(QuadCode(32, 8));
    w.Put(1, 1);
    GranuleInfo gi = LongGranule(0, 4);
    EXPECT_EQ(Decode(w, gi), 0);
    EXPECT_EQ(NonzeroLines(), 0);
    EXPECT_EQ(f.Position(), 4);
    EXPECT_EQ(gi.maxBandLong, 1);

    // With one bit more the value is stored, negative.
    GranuleInfo gi5 = LongGranule(0, 5);
    EXPECT_EQ(Decode(w, gi5), 0);
    EXPECT_EQ(lines[0], -1.0f);
    EXPECT_EQ(NonzeroLines(), 1);
}

TEST_F(HuffmanDecoderTest, Count1ValuesFollowTheBandMap) {
    // bv 1 (lines 0-1), then quadruple 15 covers lines 2-5, band 0 (lines 0-3) and band 1.
    BitWriter w;
    w.PutCode(PairCode(1, 0, 0));
    w.PutCode(QuadCode(33, 15));
    w.Put(0b0101, 4);
    GranuleInfo gi = LongGranule(1, w.BitCount());
    gi.count1table_select = 1;
    scf[1] = 2;  // band 1: gain 2^(-1)
    EXPECT_EQ(Decode(w, gi), 0);
    EXPECT_EQ(lines[2], 1.0f);
    EXPECT_EQ(lines[3], -1.0f);
    EXPECT_EQ(lines[4], 0.5f);
    EXPECT_EQ(lines[5], -0.5f);
    EXPECT_EQ(NonzeroLines(), 4);
    EXPECT_EQ(gi.maxBandLong, 2);
}

TEST_F(HuffmanDecoderTest, LongGainWithPreEmphasis) {
    // Scale factor 15, scalefac_scale 1, preflag 1: band 17 (pretab 3) sits at gainBase + 72.
    BitWriter w;
    const int firstLine = ScaleBandTables[0].longStart[17];
    for (int p = 0; p < firstLine / 2; ++p) w.PutCode(PairCode(1, 0, 0));
    w.PutCode(PairCode(1, 1, 0));
    w.Put(0, 1);
    GranuleInfo gi = LongGranule(firstLine / 2 + 1, w.BitCount());
    gi.gainBase = 100;
    gi.scalefac_scale = 1;
    gi.preflag = 1;
    scf[17] = 15;
    EXPECT_EQ(Decode(w, gi), 0);
    EXPECT_EQ(lines[firstLine], kTables.GainTable[172]);
    EXPECT_EQ(NonzeroLines(), 1);
    EXPECT_EQ(gi.maxBandLong, 18);
    EXPECT_EQ(gi.activeSubbands, kTables.LongBandLimit[0][18]);
}

TEST_F(HuffmanDecoderTest, ShortBlockValuesAreInterleavedByWindow) {
    // Short bands of index 0 are 4 lines per window: the first four values are band 0 of
    // window 0 (lines 0, 3, 6, 9), the next four window 1 (lines 1, 4, 7, 10).
    BitWriter w;
    w.PutCode(PairCode(1, 1, 0));
    w.Put(0, 1);
    w.PutCode(PairCode(1, 0, 0));
    w.PutCode(PairCode(1, 0, 1));
    w.Put(1, 1);
    GranuleInfo gi = LongGranule(3, w.BitCount());
    gi.block_type = 2;
    gi.shortGainBase[1] = 50;  // window 1 one step quieter than 2^(-1)
    EXPECT_EQ(Decode(w, gi), 0);
    EXPECT_EQ(lines[0], 1.0f);
    EXPECT_EQ(lines[4], -kTables.GainTable[50]);
    EXPECT_EQ(NonzeroLines(), 2);
    EXPECT_EQ(gi.maxBand[0], 1);
    EXPECT_EQ(gi.maxBand[1], 1);
    EXPECT_EQ(gi.maxBand[2], 0);
    EXPECT_EQ(gi.activeSubbands, kTables.ShortBandLimit[0][1]);
}

TEST_F(HuffmanDecoderTest, MidSideStore) {
    float mid[576], side[576];
    for (int i = 0; i < 576; ++i) mid[i] = float(i % 13) - 6.0f;
    const std::vector<float> m(mid, mid + 576);
    BitWriter w;
    w.PutCode(PairCode(1, 1, 0));
    w.Put(1, 1);
    GranuleInfo gi = LongGranule(1, w.BitCount());
    f.Load(w);
    EXPECT_EQ(f.DecodeSpectrumMs(mid, side, scf, gi, 0, 0), 0);
    EXPECT_EQ(mid[0], m[0] - 1.0f);
    EXPECT_EQ(side[0], m[0] + 1.0f);
    for (int i = 1; i < 576; ++i) {
        ASSERT_EQ(mid[i], m[i]) << i;
        ASSERT_EQ(side[i], m[i]) << i;
    }
}

// LSF mixed granules full of values store nothing past line 575.
TEST_F(HuffmanDecoderTest, LsfMixedBlocksStayInsideTheGranule) {
    std::mt19937 rng(7);
    for (int index : {3, 5, 8}) {
        std::vector<uint8_t> bytes(1500);
        for (auto &b : bytes) b = uint8_t(rng());
        f.Load(bytes);
        std::vector<float> guarded(576 + 64, 3.0f);
        GranuleInfo gi = LongGranule(288, 4095, 1);
        gi.block_type = 2;
        gi.mixed_block_flag = 1;
        gi.region1Start = 18;
        EXPECT_EQ(f.DecodeSpectrum(guarded.data(), scf, gi, index, 0), 0);
        for (int i = 576; i < 576 + 64; ++i) ASSERT_EQ(guarded[i], 3.0f) << index << " " << i;
    }
}

// The table-driven reader and the bit-by-bit tree walk read the same bits and give the
// same lines, band fields and result, for random data under random granule settings.
TEST_F(HuffmanDecoderTest, LookupMatchesTreeWalk) {
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DecoderFixture other;
    int completed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> bytes(1200);
        for (auto &b : bytes) b = uint8_t(rng());
        GranuleInfo gi;
        gi.part2_3_length = pick(0, 4095);
        gi.big_values = pick(0, 288);
        gi.gainBase = pick(1, 258);
        gi.block_type = pick(0, 3);
        gi.mixed_block_flag = gi.block_type == 2 ? pick(0, 1) : 0;
        for (int &t : gi.table_select) t = pick(0, 31);
        for (int &g : gi.shortGainBase) g = gi.gainBase + 8 * pick(0, 7);
        gi.region1Start = pick(0, 288);
        gi.region2Start = pick(gi.region1Start, 288);
        gi.preflag = pick(0, 1);
        gi.scalefac_scale = pick(0, 1);
        gi.count1table_select = pick(0, 1);
        int32_t scales[kScaleFactorCount];
        for (int32_t &s : scales) s = pick(0, 31);
        const int index = pick(0, 8);
        const int part2 = pick(0, 60);
        const bool ms = pick(0, 3) == 0;

        float midA[576], midB[576], linesA[576], linesB[576];
        for (int i = 0; i < 576; ++i) midA[i] = midB[i] = float(pick(-1000, 1000));
        GranuleInfo giA = gi, giB = gi;
        f.Load(bytes);
        other.Load(bytes);
        const int resultA = f.DecodeSpectrumTreeWalk(ms ? midA : nullptr, linesA, scales,
                                                              giA, index, part2);
        const int resultB = ms ? other.DecodeSpectrumMs(midB, linesB, scales, giB,
                                                                 index, part2)
                               : other.DecodeSpectrum(linesB, scales, giB, index, part2);
        ASSERT_EQ(resultA, resultB) << round;
        ASSERT_EQ(f.Position(), other.Position()) << round;
        ASSERT_EQ(std::memcmp(linesA, linesB, sizeof linesA), 0) << round;
        ASSERT_EQ(std::memcmp(midA, midB, sizeof midA), 0) << round;
        ASSERT_EQ(giA.maxBandLong, giB.maxBandLong) << round;
        ASSERT_EQ(giA.activeSubbands, giB.activeSubbands) << round;
        for (int w = 0; w < 3; ++w) ASSERT_EQ(giA.maxBand[w], giB.maxBand[w]) << round;
        if (resultA == 0) {
            ASSERT_EQ(f.Position(), gi.part2_3_length - part2) << round;
            ++completed;
        }
    }
    EXPECT_GT(completed, 400);  // both outcomes are well represented
    EXPECT_LT(completed, 3600);
}

// Every code of every table, read both ways from a stream that holds it followed by
// random bits, and count1 codes with every budget (the decoder reads no quadruple
// without budget left).
TEST_F(HuffmanDecoderTest, EveryCodeBothWays) {
    std::mt19937 rng(99);
    DecoderFixture other;
    for (int slot = 0; slot < 34; ++slot) {
        const int values = slot >= 32 ? 16 : 256;
        for (int v = 0; v < values; ++v) {
            const std::string code = test::CodeOf(HuffmanTables[slot].tree, v);
            if (code == "?") continue;
            BitWriter w;
            w.PutCode(code);
            w.Put(rng(), 32);
            for (int budget0 = slot >= 32 ? 0 : 100; budget0 <= (slot >= 32 ? 7 : 100);
                 ++budget0) {
                f.Load(w);
                other.Load(w);
                int budgetA = budget0, budgetB = budget0;
                uint32_t a, b;
                BitWindow window(other.bits);
                window.Load();
                if (slot >= 32) {
                    a = ReadQuadTree(f.bits, HuffmanTables[slot].tree, budgetA);
                    b = budgetB > 0 ? ReadQuad(window, HuffmanLookupSet::Get().slots[slot], budgetB) : 0;
                } else {
                    a = ReadPairTree(f.bits, HuffmanTables[slot].tree, budgetA);
                    b = ReadPair(window, HuffmanLookupSet::Get().slots[slot], budgetB);
                    ASSERT_EQ(int(a), v);
                    ASSERT_EQ(f.Position(), long(code.size()));
                }
                window.Store(other.bits);
                ASSERT_EQ(a, b) << slot << " " << v;
                ASSERT_EQ(budgetA, budgetB) << slot << " " << v;
                ASSERT_EQ(f.Position(), other.Position()) << slot << " " << v;
            }
        }
    }
}

}  // namespace
}  // namespace taramil
