#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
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

// ---------------------------------------------------------------------------------------
// The table-driven decoder against the bit-by-bit tree walk: the same result, cursor,
// lines of both channels and band fields, to the bit.

// One granule and channel to decode: its bytes (the Huffman data from the first bit) and
// everything the decoders take besides.
struct SpectrumCase {
    std::vector<uint8_t> bytes;
    GranuleInfo gi;
    int32_t scf[kScaleFactorCount] = {};
    int index = 0;
    int part2 = 0;
    bool ms = false;
    // Channel 0 under mid/side. No -0 among them: for a value 0 the tree walk leaves mid
    // alone where the table-driven decoder adds +0 to it, which differs for -0 only, and
    // channel 0's decoded zeros are all +0.
    std::vector<float> mid;
};

// Lines past 576 in the buffers the decoders write, which must keep this value.
constexpr int kGuardLines = 64;
constexpr float kGuard = 12345.0f;

std::string FirstDifference(const float *a, const float *b, const char *what) {
    for (int i = 0; i < 576 + kGuardLines; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return std::string(what) + " line " + std::to_string(i) + ": " +
                   std::to_string(a[i]) + " (tree walk) vs " + std::to_string(b[i]);
    return {};
}

// Decodes `c` both ways; `result` receives the tree walk's result.
::testing::AssertionResult SameAsTreeWalk(const SpectrumCase &c, int *result = nullptr) {
    // Two fixtures for all cases: building a decoder's tables takes longer than a decode.
    static DecoderFixture walk, table;
    walk.Load(c.bytes);
    table.Load(c.bytes);
    std::vector<float> midA(576 + kGuardLines, kGuard), midB(576 + kGuardLines, kGuard);
    std::vector<float> linesA(576 + kGuardLines, kGuard), linesB(576 + kGuardLines, kGuard);
    if (c.ms) {
        std::copy(c.mid.begin(), c.mid.end(), midA.begin());
        std::copy(c.mid.begin(), c.mid.end(), midB.begin());
    }
    GranuleInfo giA = c.gi, giB = c.gi;
    const int resultA = walk.DecodeSpectrumTreeWalk(c.ms ? midA.data() : nullptr, linesA.data(),
                                                    c.scf, giA, c.index, c.part2);
    const int resultB = c.ms ? table.DecodeSpectrumMs(midB.data(), linesB.data(), c.scf, giB,
                                                      c.index, c.part2)
                             : table.DecodeSpectrum(linesB.data(), c.scf, giB, c.index, c.part2);
    if (result) *result = resultA;
    auto failure = [&]() {
        return ::testing::AssertionFailure()
               << "index " << c.index << ", block type " << c.gi.block_type << ", mixed "
               << c.gi.mixed_block_flag << ", tables " << c.gi.table_select[0] << " "
               << c.gi.table_select[1] << " " << c.gi.table_select[2] << ", big_values "
               << c.gi.big_values << ", regions at " << c.gi.region1Start << " "
               << c.gi.region2Start << ", count1 table " << c.gi.count1table_select
               << ", part2_3_length " << c.gi.part2_3_length << ", part2 " << c.part2
               << (c.ms ? ", mid/side" : "") << ": ";
    };
    if (resultA != resultB) return failure() << "result " << resultA << " vs " << resultB;
    if (walk.Position() != table.Position())
        return failure() << "cursor " << walk.Position() << " vs " << table.Position();
    if (resultA == 0 && walk.Position() != c.gi.part2_3_length - c.part2)
        return failure() << "cursor " << walk.Position() << " short of the budget";
    for (auto [a, b, what] : {std::tuple{&linesA, &linesB, "lines"}, std::tuple{&midA, &midB, "mid"}}) {
        const std::string difference = FirstDifference(a->data(), b->data(), what);
        if (!difference.empty()) return failure() << difference;
        for (int i = 576; i < 576 + kGuardLines; ++i)
            if ((*b)[i] != kGuard) return failure() << what << " written past line 575";
    }
    if (giA.maxBandLong != giB.maxBandLong || giA.activeSubbands != giB.activeSubbands ||
        giA.maxBand[0] != giB.maxBand[0] || giA.maxBand[1] != giB.maxBand[1] ||
        giA.maxBand[2] != giB.maxBand[2])
        return failure() << "band fields " << giA.maxBandLong << "/" << giA.activeSubbands
                         << " vs " << giB.maxBandLong << "/" << giB.activeSubbands;
    return ::testing::AssertionSuccess();
}

// Every leaf of a code tree with its code, shortest codes first.
std::vector<std::pair<int, std::string>> LeavesOf(const int16_t *tree) {
    std::vector<std::pair<int, std::string>> leaves;
    struct Walk {
        static void Go(const int16_t *t, int node, std::string &path,
                       std::vector<std::pair<int, std::string>> &out) {
            if (t[node] >= 0) {
                out.emplace_back(t[node], path);
                return;
            }
            path.push_back('0');
            Go(t, node + 1, path, out);
            path.back() = '1';
            Go(t, node + 1 - t[node], path, out);
            path.pop_back();
        }
    };
    std::string path;
    Walk::Go(tree, 0, path, leaves);
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const auto &a, const auto &b) { return a.second.size() < b.second.size(); });
    return leaves;
}

// Writes Huffman data as an encoder would: pairs of any table with their linbits and
// signs, count1 quadruples with their signs. Short codes (small values) come more often
// than long ones, as in real spectra, yet every code turns up.
class SpectrumWriter {
public:
    explicit SpectrumWriter(std::mt19937 &rng) : rng_(rng) {
        for (int slot = 0; slot < 34; ++slot) leaves_[slot] = LeavesOf(HuffmanTables[slot].tree);
    }
    void Pair(BitWriter &w, int slot) {
        const auto &[xy, code] = Pick(slot);
        w.PutCode(code);
        for (int v : {xy >> 4, xy & 15}) {
            if (v == 15 && HuffmanTables[slot].linbits)
                w.Put(uint32_t(rng_()), HuffmanTables[slot].linbits);
            if (v) w.Put(rng_() & 1, 1);
        }
    }
    void Quad(BitWriter &w, int slot) {
        const auto &[q, code] = Pick(slot);
        w.PutCode(code);
        for (int k = 0; k < 4; ++k)
            if (q & (8 >> k)) w.Put(rng_() & 1, 1);
    }

private:
    const std::pair<int, std::string> &Pick(int slot) {
        const auto &leaves = leaves_[slot];
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
        return leaves[std::min(leaves.size() - 1, size_t(double(leaves.size()) * u * u * u))];
    }
    std::mt19937 &rng_;
    std::vector<std::pair<int, std::string>> leaves_[34];
};

// A granule coded as an encoder would code it, then given a budget `slack` bits away from
// the bits its data takes (negative: the budget ends inside the data), followed by random
// bytes that a decoder reads as further count1 quadruples while its budget lasts.
struct EncodedGranule {
    int bigValues = 0;
    int quads = 0;
    int blockType = 0;
    int mixed = 0;
    int tables[3] = {};
    int region1 = 288;
    int region2 = 288;
    int count1Table = 0;
    int slack = 0;
};

SpectrumCase Encode(const EncodedGranule &e, int index, std::mt19937 &rng, SpectrumWriter &writer) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SpectrumCase c;
    GranuleInfo &gi = c.gi;
    gi.big_values = e.bigValues;
    gi.block_type = e.blockType;
    gi.mixed_block_flag = e.mixed;
    for (int r = 0; r < 3; ++r) gi.table_select[r] = e.tables[r];
    gi.region1Start = e.region1;
    gi.region2Start = e.region2;
    gi.count1table_select = e.count1Table;
    gi.gainBase = pick(1, 258);
    for (int &g : gi.shortGainBase) g = gi.gainBase + 8 * pick(0, 7);
    gi.preflag = e.blockType == 2 ? 0 : pick(0, 1);
    gi.scalefac_scale = pick(0, 1);
    for (int32_t &s : c.scf) s = pick(0, index < 3 ? 15 : 31);
    c.index = index;
    c.part2 = pick(0, 60);

    BitWriter w;
    for (int p = 0; p < e.bigValues; ++p) {
        const int region = p < e.region1 ? 0 : p < e.region2 ? 1 : 2;
        writer.Pair(w, e.tables[region]);
    }
    for (int q = 0; q < e.quads; ++q) writer.Quad(w, 32 + e.count1Table);
    gi.part2_3_length = std::clamp(c.part2 + w.BitCount() + e.slack, 0, 4095);
    c.bytes = w.Bytes();
    for (int i = 0; i < 64; ++i) c.bytes.push_back(uint8_t(rng()));
    return c;
}

void AddMid(SpectrumCase &c, std::mt19937 &rng) {
    c.ms = true;
    c.mid.resize(576);
    for (float &m : c.mid) {
        const uint32_t r = rng();
        m = r % 4 == 0 ? 0.0f : r % 4 == 1 ? float(int(r >> 8) % 2001 - 1000)
                                           : std::ldexp(float(int(r >> 8) % 65536 - 32768), -12);
    }
}

// Random settings: every table in every region, every split of the regions, all block
// kinds and rates, and budgets that end the data early, exactly, or after stuffing.
TEST_F(HuffmanDecoderTest, EncodedGranulesMatchTreeWalk) {
    std::mt19937 rng(2024);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SpectrumWriter writer(rng);
    int outcomes[2] = {};
    for (int round = 0; round < 6000; ++round) {
        EncodedGranule e;
        e.blockType = pick(0, 3);
        e.mixed = e.blockType == 2 ? pick(0, 1) : 0;
        e.bigValues = pick(0, 5) == 0 ? 288 : pick(0, 288);
        e.quads = pick(0, (288 - e.bigValues) / 2);
        for (int r = 0; r < 3; ++r) e.tables[r] = (round + 11 * r) % 32;
        e.region1 = pick(0, 288);
        e.region2 = pick(e.region1, 288);
        e.count1Table = pick(0, 1);
        switch (pick(0, 4)) {
        case 0: e.slack = 0; break;
        case 1: e.slack = pick(1, 40); break;     // stuffing, the count1 region reads on
        case 2: e.slack = pick(41, 600); break;
        case 3: e.slack = -pick(1, 40); break;    // the budget ends inside the data
        default: e.slack = -pick(41, 2000); break;
        }
        SpectrumCase c = Encode(e, pick(0, 8), rng, writer);
        if (pick(0, 19) == 0) c.part2 = c.gi.part2_3_length + pick(1, 30);  // spent before
        if (pick(0, 2) == 0) AddMid(c, rng);
        int result = 0;
        ASSERT_TRUE(SameAsTreeWalk(c, &result)) << "round " << round;
        ++outcomes[result];
    }
    EXPECT_GT(outcomes[0], 1500);  // both outcomes well represented
    EXPECT_GT(outcomes[1], 1500);
}

// The budget swept bit by bit across the end of the data, for long, short and mixed
// granules with both count1 tables: every count1 code and sign cut by the budget, and
// the last pairs overrunning it.
TEST_F(HuffmanDecoderTest, BudgetEndSweptAcrossTheData) {
    std::mt19937 rng(77), same;
    SpectrumWriter sameWriter(same);
    struct Shape {
        int blockType, mixed, index, tables[3], region1, region2;
    };
    const Shape shapes[] = {
        {0, 0, 0, {7, 24, 1}, 8, 40},
        {0, 0, 4, {15, 13, 31}, 20, 30},
        {2, 0, 1, {5, 16, 0}, 18, 288},
        {2, 1, 8, {23, 2, 0}, 18, 288},
        {2, 1, 5, {9, 30, 0}, 18, 288},
    };
    for (const Shape &shape : shapes) {
        for (int count1Table : {0, 1}) {
            for (int bigValues : {0, 3, 60}) {
                EncodedGranule e;
                e.blockType = shape.blockType;
                e.mixed = shape.mixed;
                for (int r = 0; r < 3; ++r) e.tables[r] = shape.tables[r];
                e.region1 = shape.region1;
                e.region2 = shape.region2;
                e.count1Table = count1Table;
                e.bigValues = bigValues;
                e.quads = 12;
                for (int slack = -60; slack <= 24; ++slack) {
                    e.slack = slack;
                    same.seed(uint32_t(bigValues));  // the same data for every slack
                    SpectrumCase c = Encode(e, shape.index, same, sameWriter);
                    ASSERT_TRUE(SameAsTreeWalk(c)) << "slack " << slack;
                    AddMid(c, rng);
                    ASSERT_TRUE(SameAsTreeWalk(c)) << "slack " << slack << ", mid/side";
                }
            }
        }
    }
}

// Random bytes under random granule settings: mostly garbage codes that overrun their
// budget somewhere, as in a damaged stream.
TEST_F(HuffmanDecoderTest, RandomBytesMatchTreeWalk) {
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int outcomes[2] = {};
    for (int round = 0; round < 4000; ++round) {
        SpectrumCase c;
        c.bytes.resize(1200);
        for (auto &b : c.bytes) b = uint8_t(rng());
        GranuleInfo &gi = c.gi;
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
        for (int32_t &s : c.scf) s = pick(0, 31);
        c.index = pick(0, 8);
        c.part2 = pick(0, 60);
        if (pick(0, 3) == 0) AddMid(c, rng);
        int result = 0;
        ASSERT_TRUE(SameAsTreeWalk(c, &result)) << "round " << round;
        ++outcomes[result];
    }
    EXPECT_GT(outcomes[0], 400);
    EXPECT_GT(outcomes[1], 400);
}

// Every code of every big-value table, with every combination of its sign bits, linbits
// and start bit, looked up at once and read bit by bit: the same signed magnitudes and
// the same bits used.
TEST_F(HuffmanDecoderTest, EveryPairCodeWithItsSignsBothWays) {
    std::mt19937 rng(99);
    const SpectrumLookups &lookups = SpectrumLookups::Get();
    const float *power43 = Power43Table();
    for (int slot = 0; slot < 32; ++slot) {
        const int linbits = HuffmanTables[slot].linbits;
        for (const auto &[xy, code] : LeavesOf(HuffmanTables[slot].tree)) {
            const int values[2] = {xy >> 4, xy & 15};
            for (int signs = 0; signs < 4; ++signs) {
                const int offset = int(rng() % 8);
                BitWriter w;
                w.Put(uint32_t(rng()), offset);
                w.PutCode(code);
                for (int k = 0; k < 2; ++k) {
                    if (values[k] == 15 && linbits) w.Put(uint32_t(rng()), linbits);
                    if (values[k]) w.Put((signs >> k) & 1, 1);
                }
                const int bits = w.BitCount() - offset;
                w.Put(uint32_t(rng()), 32);
                w.Put(uint32_t(rng()), 32);

                f.Load(w);
                f.bits.Advance(offset);
                int budget = 0;
                const uint32_t walked = ReadPairTree(f.bits, HuffmanTables[slot].tree, budget);
                ASSERT_EQ(int(walked), xy);
                ASSERT_EQ(-budget, int(code.size()));
                float expected[2];
                for (int k = 0; k < 2; ++k) {
                    int m = values[k];
                    if (m == 15 && linbits) m += int(f.bits.ReadBits(linbits));
                    expected[k] = power43[m];
                    if (m && f.bits.ReadBit()) expected[k] = -expected[k];
                }
                ASSERT_EQ(f.Position() - offset, bits);

                const uint64_t window = WindowAt(f.buffer.data(), uint32_t(offset));
                const uint32_t e = LookupPair(window, lookups.pairs[slot]);
                float got[2];
                int used;
                if (e & kPairSlow) {
                    ASSERT_TRUE(e & kPairEscape);
                    used = ReadEscape(window, e, linbits, power43, got[0], got[1]);
                } else {
                    used = PairEntryBits(e);
                    got[0] = lookups.SignedPower43[e & 31];
                    got[1] = lookups.SignedPower43[(e >> 8) & 31];
                    ASSERT_EQ((e & kPairValueBits) != 0, xy != 0);
                }
                ASSERT_EQ(used, bits) << slot << " " << xy;
                for (int k = 0; k < 2; ++k)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(expected[k]))
                        << slot << " " << xy << " " << k;
            }
        }
    }
}

// Every count1 code with every combination of its sign bits: values, the bits of code
// and signs, and of the code alone.
TEST_F(HuffmanDecoderTest, EveryQuadCodeWithItsSignsBothWays) {
    std::mt19937 rng(5);
    const SpectrumLookups &lookups = SpectrumLookups::Get();
    for (int table = 0; table < 2; ++table) {
        for (const auto &[q, code] : LeavesOf(HuffmanTables[32 + table].tree)) {
            for (int signs = 0; signs < 16; ++signs) {
                BitWriter w;
                w.PutCode(code);
                int setBits = 0;
                for (int k = 0; k < 4; ++k)
                    if (q & (8 >> k)) {
                        w.Put((signs >> k) & 1, 1);
                        ++setBits;
                    }
                w.Put(uint32_t(rng()), 32);
                const auto bytes = w.Bytes();
                std::vector<uint8_t> padded(bytes.begin(), bytes.end());
                padded.resize(padded.size() + 8, 0);
                const QuadLookup &t = lookups.quads[table];
                const uint32_t e = t.entries[WindowAt(padded.data(), 0) >> (64 - t.bits)];
                ASSERT_EQ(int((e >> 8) & 15), int(code.size()) + setBits);
                ASSERT_EQ(int((e >> 12) & 15), int(code.size()));
                ASSERT_EQ(int((e >> 16) & 15), q);
                for (int k = 0; k < 4; ++k) {
                    const float expected = (q & (8 >> k)) ? ((signs >> k) & 1 ? -1.0f : 1.0f) : 0.0f;
                    ASSERT_EQ(lookups.Count1Values[(e >> (2 * k)) & 3], expected) << q << " " << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace taramil
