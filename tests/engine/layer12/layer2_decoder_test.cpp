// The Layer II decoder on hand-built frames: allocation with and without a joint-stereo
// bound, scale-factor selection, grouped and single-code samples, whole frames through
// the synthesis, and corrupt frames that ask for more bits than they hold.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bit_writer.h"
#include "decoder/stream_decoder.h"
#include "layer12/layer12_steps.h"
#include "layer12/layer12_tables.h"
#include "layer12_reference.h"
#include "synthesis/frame_pcm.h"
#include "synthesis/synth_tables.h"
#include "synthesis/synthesizer.h"

namespace taramil {
namespace {

using test::BitsRead;
using test::BitWriter;
using test::PointAt;

// Checks Layer II decoding in stages and then as a whole. The stage tests write a frame's side
// fields, let ReadLayer2Allocation turn them into a Layer2Side, and pass that to
// DequantizeLayer2Granule, which needs the cursor where the first call left it. The frame tests
// run DecodeLayer2Frame through synth_ into stage_, as 12 granules of three slots. The last test
// does without the fixture and sends complete frames with headers through StreamDecoder. Expected
// samples come from the reference requantisation, and many tests also compare the bits read with
// the bits written.
class Layer2Test : public ::testing::Test {
protected:
    void SetUp() override {
        synth_.ClearHistory();
    }

    // The sampling and bit rate indexes matter here because, with the channel count, they decide
    // the allocation table and so the width and number of the fields a test has to write.
    static FrameHeader Header(int channels, int samplingIndex, int bitrateIndex, int mode = 0,
                              int modeExt = 0) {
        FrameHeader h;
        h.layer = 2;
        h.channelCount = channels;
        h.mode = channels == 1 ? 3 : mode;
        h.modeExt = modeExt;
        h.samplingIndex = samplingIndex;
        h.bitrateIndex = bitrateIndex;
        h.jsBound = h.mode == 1 ? 4 * modeExt + 4 : 32;
        return h;
    }

    BitReader stream_;
    Synthesizer synth_;
    FramePcm stage_;
};

TEST_F(Layer2Test, AllocationWithBoundScfsiAndScaleFactors) {
    // 44.1 kHz, 48 kbit/s, two channels: table 2 (8 subbands; nbal 4, 4, then 3).
    FrameHeader h = Header(2, 0, 2, 1, 0);
    // The field widths below are written for this table; with another one the test would misplace
    // its own bits, so it stops here.
    ASSERT_EQ(Layer2AllocTableSubbands[Layer2TableNumber(h)], 8);
    ASSERT_EQ(h.jsBound, 4);
    BitWriter w;
    // Rows from subband 4 up hold the same value twice, since one field is written there and both
    // channels take it.
    const int alloc[8][2] = {{1, 0}, {3, 2}, {0, 5}, {7, 1}, {2, 2}, {0, 0}, {1, 1}, {0, 0}};
    for (int sb = 0; sb < 8; ++sb) {
        const int nbal = sb < 2 ? 4 : 3;
        w.Put(alloc[sb][0], nbal);
        if (sb < 4) w.Put(alloc[sb][1], nbal);
    }
    // Ten non-zero entries; every selection pattern.
    const int scfsi[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (int s : scfsi) w.Put(s, 2);
    // Scale factors sent for each selection value. Over the ten entries that makes 21, with
    // indexes 10 to 30.
    const int reads[4] = {3, 2, 1, 2};
    // Rising indexes make every scale factor different, so one that is read out of place or
    // assigned to the wrong part shows up.
    int index = 10;
    std::vector<std::array<int, 3>> expected;
    for (int s : scfsi) {
        int v[3];
        for (int i = 0; i < reads[s]; ++i) v[i] = index++;
        // Spreads the factors sent over the three parts of the frame. The first four entries
        // become 10 11 12, then 13 13 14, then 15 15 15, then 16 17 17.
        switch (s) {
        case 0: expected.push_back({v[0], v[1], v[2]}); break;
        case 1: expected.push_back({v[0], v[0], v[1]}); break;
        case 2: expected.push_back({v[0], v[0], v[0]}); break;
        default: expected.push_back({v[0], v[1], v[1]}); break;
        }
        for (int i = 0; i < reads[s]; ++i) w.Put(v[i], 6);
    }
    const size_t sideBits = w.Bits();
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));

    Layer2Side side;
    ReadLayer2Allocation(stream_, h, side);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(sideBits));
    EXPECT_EQ(side.bound, 4);
    // Walks the expected triples in the order they were written, by subband and then channel,
    // moving on only at non-zero allocations.
    size_t next = 0;
    for (int sb = 0; sb < 8; ++sb)
        for (int ch = 0; ch < 2; ++ch) {
            const int a = sb < 4 ? alloc[sb][ch] : alloc[sb][0];
            ASSERT_EQ(side.allocation[2 * sb + ch], a) << sb << "/" << ch;
            if (a == 0) continue;
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(side.scale[ch][sb][p], expected[next][p]) << sb << "/" << ch << " part " << p;
            ++next;
        }
    EXPECT_EQ(next, expected.size());
    // The selections are packed in the order they were read: entry i belongs to the i-th non-zero
    // allocation, not to subband i.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(side.scfsi[i], scfsi[i]);
    // 5 + 10 + 7 + 15 + 21 + 5 bits below the bound, 7 + 5 shared above it.
    EXPECT_EQ(side.granuleBits, 75u);
}

TEST_F(Layer2Test, BoundBeyondTheTableIsClampedToItsSubbands) {
    // Joint stereo, mode extension 3 (bound 16) with table 3 (32 kHz, 12 subbands).
    FrameHeader h = Header(2, 2, 3, 1, 3);
    ASSERT_EQ(Layer2AllocTableSubbands[Layer2TableNumber(h)], 12);
    BitWriter w;
    // With the bound cut from 16 to 12, no subband of the table is shared, so all of them carry
    // two fields: 2 * 8 + 10 * 6 = 76 bits.
    for (int sb = 0; sb < 12; ++sb) w.Put(0, sb < 2 ? 4 : 3).Put(0, sb < 2 ? 4 : 3);
    const size_t bits = w.Bits();
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer2Side side;
    ReadLayer2Allocation(stream_, h, side);
    EXPECT_EQ(side.bound, 12);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(bits));  // 24 fields, no more
}

TEST_F(Layer2Test, OneChannelReadsOneFieldPerSubband) {
    FrameHeader h = Header(1, 0, 4);  // 44.1 kHz, 64 kbit/s, one channel: table 0
    ASSERT_EQ(Layer2AllocTableSubbands[Layer2TableNumber(h)], 27);
    BitWriter w;
    for (int sb = 0; sb < 27; ++sb) w.Put(0, sb < 11 ? 4 : sb < 23 ? 3 : 2);
    const size_t bits = w.Bits();
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer2Side side;
    ReadLayer2Allocation(stream_, h, side);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(bits));
    EXPECT_EQ(bits, 11u * 4 + 12 * 3 + 4 * 2);
    // With every allocation zero no selections or scale factors follow, and a granule takes no
    // bits.
    EXPECT_EQ(side.granuleBits, 0u);
}

// A one-channel table-0 frame side: the given allocations (others 0), selection 2 and the
// given scale index for each.
struct MonoSide {
    // Subbands must be distinct and allocations non-zero, because WriteMonoSide writes one
    // selection and one scale factor per entry of this list.
    std::vector<std::pair<int, int>> alloc;  // subband, allocation
    int scale;
};

void WriteMonoSide(BitWriter &w, const MonoSide &m) {
    for (int sb = 0; sb < 27; ++sb) {
        int a = 0;
        for (auto [s, v] : m.alloc)
            if (s == sb) a = v;
        w.Put(a, sb < 11 ? 4 : sb < 23 ? 3 : 2);
    }
    // All selections come before the first scale factor. Selection 2 sends a single factor for the
    // three parts, so one 6-bit index per entry is enough.
    for (size_t i = 0; i < m.alloc.size(); ++i) w.Put(2, 2);
    for (size_t i = 0; i < m.alloc.size(); ++i) w.Put(m.scale, 6);
}

TEST_F(Layer2Test, SingleCodeAndGroupedSamplesAreRequantised) {
    FrameHeader h = Header(1, 0, 4);
    // Subband 0 allocation 2: 7 levels in 3 bits each; subband 1 allocation 1: 3 levels
    // grouped in 5 bits; subband 3 allocation 4: 9 levels in 10 bits; subband 23
    // allocation 2: 5 levels in 7 bits; subband 4 allocation 15: 16-bit codes.
    BitWriter w;
    WriteMonoSide(w, {{{0, 2}, {1, 1}, {3, 4}, {4, 15}, {23, 2}}, 4});
    const uint32_t c0[3] = {0, 3, 7};  // 7 is outside the 7 levels, decoded all the same
    // A grouped code holds three samples as digits, the first sample in the lowest digit. This one
    // is 5, with digits 2, 1, 0 and so the values +2/3, 0, -2/3.
    const uint32_t c1 = 2 + 3 * 1 + 9 * 0;
    // Makes 125, with base-9 digits 8, 4, 1, which stand for 8/9, 0 and -6/9.
    const uint32_t c3 = 8 + 9 * 4 + 81 * 1;
    const uint32_t c4[3] = {0, 32767, 65535};
    // Makes 54, with base-5 digits 4, 0, 2, which stand for 4/5, -4/5 and 0.
    const uint32_t c23 = 4 + 5 * 0 + 25 * 2;
    // Codes go out in rising subband order. Ungrouped subbands send their three samples one after
    // the other before the next subband starts.
    for (uint32_t c : c0) w.Put(c, 3);
    w.Put(c1, 5).Put(c3, 10);
    for (uint32_t c : c4) w.Put(c, 16);
    w.Put(c23, 7);
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer2Side side;
    ReadLayer2Allocation(stream_, h, side);
    const int64_t before = BitsRead(stream_, data);
    float fraction[2][3][32];
    // Fills the array with huge floats, so the zeros expected below must have been written by the
    // call, including those in subbands 27 and 31 beyond the table.
    std::memset(fraction, 0x7F, sizeof fraction);
    // Any part would do here, since selection 2 gave all three the same scale factor.
    DequantizeLayer2Granule(stream_, side, 1, fraction);
    EXPECT_EQ(BitsRead(stream_, data) - before, int64_t(side.granuleBits));
    EXPECT_EQ(side.granuleBits, 9u + 5 + 10 + 48 + 7);

    const double sf = test::ScaleFactor(4);
    // Drops i digits and returns the next one, which is the sample of time slot i.
    auto digit = [](uint32_t c, int levels, int i) {
        for (int k = 0; k < i; ++k) c /= levels;
        return c % levels;
    };
    for (int t = 0; t < 3; ++t) {
        EXPECT_FLOAT_EQ(fraction[0][t][0], float(test::Requantise(c0[t], 3, 7) * sf));
        EXPECT_FLOAT_EQ(fraction[0][t][1], float(test::Requantise(digit(c1, 3, t), 2, 3) * sf));
        EXPECT_FLOAT_EQ(fraction[0][t][3], float(test::Requantise(digit(c3, 9, t), 4, 9) * sf));
        EXPECT_FLOAT_EQ(fraction[0][t][4], float(test::Requantise(c4[t], 16, 65535) * sf));
        EXPECT_FLOAT_EQ(fraction[0][t][23], float(test::Requantise(digit(c23, 5, t), 3, 5) * sf));
        for (int sb : {2, 5, 22, 26, 27, 31}) EXPECT_EQ(fraction[0][t][sb], 0.0f) << sb;
    }
    EXPECT_FLOAT_EQ(fraction[0][0][1], float(2.0 / 3 * sf));  // digit 2 of 3: +2/3
    EXPECT_FLOAT_EQ(fraction[0][2][1], float(-2.0 / 3 * sf)); // digit 0 of 3: -2/3
}

TEST_F(Layer2Test, GroupedCodewordBeyondTheTableIsSilence) {
    FrameHeader h = Header(1, 0, 4);
    // Three, five and nine levels have 27, 125 and 729 grouped codes. Each pair takes the first
    // value past that count and the largest its field can hold.
    const struct { int sb, alloc, bits; uint32_t code; } cases[] = {
        {1, 1, 5, 27}, {1, 1, 5, 31}, {3, 2, 7, 125}, {3, 2, 7, 127}, {3, 4, 10, 729}, {3, 4, 10, 1023}};
    for (auto c : cases) {
        BitWriter w;
        // Scale index 0 stands for the factor 2.0, so the zeros checked below cannot come from the
        // scaling.
        WriteMonoSide(w, {{{c.sb, c.alloc}}, 0});
        w.Put(c.code, c.bits);
        auto data = w.Finish();
        PointAt(stream_, data, uint32_t(data.size()));
        Layer2Side side;
        ReadLayer2Allocation(stream_, h, side);
        const int64_t before = BitsRead(stream_, data);
        float fraction[2][3][32];
        std::memset(fraction, 0x7F, sizeof fraction);
        DequantizeLayer2Granule(stream_, side, 0, fraction);
        // The bad codeword still uses up its full width, which keeps the fields after it in place.
        EXPECT_EQ(BitsRead(stream_, data) - before, c.bits);
        for (int t = 0; t < 3; ++t) EXPECT_EQ(fraction[0][t][c.sb], 0.0f) << c.code;
    }
}

TEST_F(Layer2Test, JointSubbandsShareCodesAndKeepTheirOwnScales) {
    // 44.1 kHz, 48 kbit/s joint stereo, bound 4: subband 5 carries one 4-bit code per
    // sample (allocation 4: 15 levels) and two sets of scale factors.
    FrameHeader h = Header(2, 0, 2, 1, 0);
    BitWriter w;
    for (int sb = 0; sb < 8; ++sb) {
        const int nbal = sb < 2 ? 4 : 3;
        w.Put(sb == 5 ? 4 : 0, nbal);
        if (sb < 4) w.Put(0, nbal);
    }
    w.Put(0, 2).Put(0, 2);                            // both channels: three scale factors
    w.Put(3, 6).Put(4, 6).Put(5, 6);                  // channel 0
    w.Put(9, 6).Put(12, 6).Put(60, 6);                // channel 1
    // Of 15 levels, codes 1, 9 and 14 stand for -12/15, 4/15 and 14/15.
    const uint32_t codes[3] = {1, 9, 14};
    for (uint32_t c : codes) w.Put(c, 4);
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer2Side side;
    ReadLayer2Allocation(stream_, h, side);
    // Three codes of 4 bits, counted once although they feed both channels.
    EXPECT_EQ(side.granuleBits, 12u);
    float fraction[2][3][32];
    for (int part = 0; part < 3; ++part) {
        // Dequantising moves the cursor past the codes, so each part starts over at the frame's
        // first bit and reads the side fields again to reach them.
        PointAt(stream_, data, uint32_t(data.size()));
        ReadLayer2Allocation(stream_, h, side);
        DequantizeLayer2Granule(stream_, side, part, fraction);
        const int s0[3] = {3, 4, 5}, s1[3] = {9, 12, 60};
        for (int t = 0; t < 3; ++t) {
            const double v = test::Requantise(codes[t], 4, 15);
            // In part 0 code 14 gives 14/15 in channel 0 (index 3, factor 1) and a quarter of that
            // in channel 1 (index 9, factor 1/4).
            EXPECT_FLOAT_EQ(fraction[0][t][5], float(v * test::ScaleFactor(s0[part])));
            EXPECT_FLOAT_EQ(fraction[1][t][5], float(v * test::ScaleFactor(s1[part])));
        }
    }
}

TEST_F(Layer2Test, ScaleIndex63IsSilence) {
    FrameHeader h = Header(1, 0, 4);
    BitWriter w;
    WriteMonoSide(w, {{{0, 5}}, 63});
    // None of these is the middle code 31, so the zeros can only come from the scale index.
    w.Put(17, 6).Put(40, 6).Put(63, 6);
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer2Side side;
    ReadLayer2Allocation(stream_, h, side);
    float fraction[2][3][32];
    DequantizeLayer2Granule(stream_, side, 0, fraction);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(fraction[0][t][0], 0.0f);
}

// A whole one-channel frame with random codes against the textbook requantisation fed to
// the synthesis directly.
TEST_F(Layer2Test, WholeFrameMatchesRequantisedSynthesis) {
    FrameHeader h = Header(1, 0, 4);
    // In a grouped band bits is the width of the codeword for all three samples, and digitBits the
    // width one sample is requantised with. In the others the two are equal.
    struct Band { int sb, alloc, bits, levels, digitBits; bool grouped; };
    // Must stay in rising subband order, since selections, scale factors and codes are written by
    // walking this array.
    const Band bands[] = {{0, 4, 5, 31, 5, false}, {1, 1, 5, 3, 2, true}, {2, 8, 9, 511, 9, false},
                          {3, 4, 10, 9, 4, true},  {8, 2, 7, 5, 3, true}, {12, 3, 3, 7, 3, false}};
    BitWriter w;
    for (int sb = 0; sb < 27; ++sb) {
        int a = 0;
        for (const Band &b : bands)
            if (b.sb == sb) a = b.alloc;
        w.Put(a, sb < 11 ? 4 : sb < 23 ? 3 : 2);
    }
    // Selections 0, 1, 2, 3, 0, 1 and their scale factors.
    const int scfsi[6] = {0, 1, 2, 3, 0, 1};
    for (int s : scfsi) w.Put(s, 2);
    int scales[6][3];
    std::mt19937 rng(99);
    // Three indexes are drawn for every band, but only those its selection calls for are written.
    // The scales array holds the expanded triple.
    for (int i = 0; i < 6; ++i) {
        const int a = int(rng() % 20) + 2, b = int(rng() % 20) + 2, c = int(rng() % 20) + 2;
        switch (scfsi[i]) {
        case 0: w.Put(a, 6).Put(b, 6).Put(c, 6); scales[i][0] = a; scales[i][1] = b; scales[i][2] = c; break;
        case 1: w.Put(a, 6).Put(b, 6); scales[i][0] = scales[i][1] = a; scales[i][2] = b; break;
        case 2: w.Put(a, 6); scales[i][0] = scales[i][1] = scales[i][2] = a; break;
        default: w.Put(a, 6).Put(b, 6); scales[i][0] = a; scales[i][1] = scales[i][2] = b; break;
        }
    }
    // One block of 32 subband samples per time slot: 12 granules of three slots.
    std::vector<std::vector<float>> blocks(36, std::vector<float>(32, 0.0f));
    for (int g = 0; g < 12; ++g)
        for (int i = 0; i < 6; ++i) {
            const Band &b = bands[i];
            // Four granules share a part, so granules 0 to 3, 4 to 7 and 8 to 11 use scale factors
            // 0, 1 and 2.
            const double sf = test::ScaleFactor(scales[i][g / 4]);
            if (b.grouped) {
                // Stays below the cube of the levels, such as 729 for nine, because larger
                // codewords decode to silence.
                const uint32_t code = rng() % uint32_t(b.levels * b.levels * b.levels);
                w.Put(code, b.bits);
                uint32_t c = code;
                for (int t = 0; t < 3; ++t, c /= b.levels)
                    blocks[3 * g + t][b.sb] = float(test::Requantise(c % b.levels, b.digitBits, b.levels) * sf);
            } else {
                for (int t = 0; t < 3; ++t) {
                    const uint32_t code = rng() % uint32_t(b.levels);
                    w.Put(code, b.bits);
                    blocks[3 * g + t][b.sb] = float(test::Requantise(code, b.bits, b.levels) * sf);
                }
            }
        }
    w.Put(0xABCD, 16);  // ancillary data
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(w.Bytes()));
    synth_.ClearHistory();
    DecodeLayer2Frame(h, stream_, synth_, stage_);
    EXPECT_EQ(stage_.Fill(), 36u * 128);
    // The decoder has to stop after the last granule and leave the 16 ancillary bits unread.
    EXPECT_EQ(BitsRead(stream_, data), int64_t(w.Bits()) - 16);

    std::vector<uint8_t> expected(36 * 128);
    // The decoder has just used this synthesizer; without clearing, the reference would start from
    // the frame's tail.
    synth_.ClearHistory();
    for (int i = 0; i < 36; ++i) synth_.SynthFullMonoToStereo16(blocks[i].data(), expected.data() + 128 * i);
    int maxDiff = 0, loud = 0;
    for (size_t i = 0; i < expected.size(); i += 2) {
        int16_t a, b;
        std::memcpy(&a, stage_.Data() + i, 2);
        std::memcpy(&b, expected.data() + i, 2);
        maxDiff = std::max(maxDiff, std::abs(a - b));
        // Counts clearly audible samples, so that two silent outputs cannot pass as a match.
        loud += std::abs(b) > 500;
    }
    EXPECT_LE(maxDiff, 1);
    EXPECT_GT(loud, 100);
}

TEST_F(Layer2Test, FrameThatAsksForMoreBitsThanItHoldsStopsAtItsEnd) {
    FrameHeader h = Header(1, 0, 4);
    BitWriter w;
    // Subbands 0..10 at 16-bit codes: 11 * 48 = 528 bits per granule.
    std::vector<std::pair<int, int>> alloc;
    // The side fields come to 88 + 11 * 2 + 11 * 6 = 176 bits.
    for (int sb = 0; sb < 11; ++sb) alloc.push_back({sb, 15});
    WriteMonoSide(w, {alloc, 10});
    const size_t sideBits = w.Bits();
    // 218 bytes are 1744 bits; after three granules 160 are left, too few for a fourth.
    for (int i = 0; i < 3 * 528 / 8 + 20; ++i) w.Put(0x5A, 8);  // three granules and a bit
    auto data = w.Finish(1200);
    PointAt(stream_, data, uint32_t(w.Bytes()));
    DecodeLayer2Frame(h, stream_, synth_, stage_);
    // The frame still fills all 36 slots of output, though codes were there for nine of them.
    EXPECT_EQ(stage_.Fill(), 36u * 128);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(sideBits + 3 * 528));
}

TEST_F(Layer2Test, CrcWordCountsAgainstTheFrame) {
    // The cursor starts after the CRC word, which is part of the frame's data length.
    FrameHeader h = Header(1, 0, 4);
    h.hasCrc = 1;
    BitWriter w;
    // 88 allocation bits, one selection and one scale factor make 96 bits, or 12 bytes.
    WriteMonoSide(w, {{{0, 1}}, 10});
    const size_t sideBits = w.Bits();
    for (int g = 0; g < 12; ++g) w.Put(13, 5);
    auto data = w.Finish();
    // The codes add 60 bits, so the written data rounds up to 20 bytes. The CRC word is not in the
    // buffer; it only adds 2 to the length.
    PointAt(stream_, data, uint32_t(w.Bytes()) + 2);
    DecodeLayer2Frame(h, stream_, synth_, stage_);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(sideBits + 60));
    stage_.Clear();
    // 21 bytes less the CRC word leave 19, or 152 bits. After 96 side bits there are 56, enough
    // for 11 granules of 5 bits but not for 12.
    PointAt(stream_, data, uint32_t(w.Bytes()) + 1);  // one byte short: the last granule goes
    DecodeLayer2Frame(h, stream_, synth_, stage_);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(sideBits + 55));
}

TEST_F(Layer2Test, StereoFrameFillsBothChannels) {
    // Dual channel at 44.1 kHz, 192 kbit/s (table 1); different tones per channel.
    FrameHeader h = Header(2, 0, 10, 2);
    ASSERT_EQ(Layer2AllocTableSubbands[Layer2TableNumber(h)], 30);
    BitWriter w;
    for (int sb = 0; sb < 30; ++sb) {
        const int nbal = sb < 11 ? 4 : sb < 23 ? 3 : 2;
        w.Put(sb == 2 ? 4 : 0, nbal).Put(sb == 7 ? 6 : 0, nbal);  // both 31 levels, 5 bits
    }
    // Selection 2 for both entries, then one scale index each: 5 for channel 0 and 8 for channel
    // 1.
    w.Put(2, 2).Put(2, 2).Put(5, 6).Put(8, 6);
    for (int g = 0; g < 12; ++g)
        for (int t = 0; t < 6; ++t) w.Put(t % 2 ? 30 : 1, 5);
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(w.Bytes()));
    DecodeLayer2Frame(h, stream_, synth_, stage_);
    EXPECT_EQ(stage_.Fill(), 36u * 128);
    // The last four slots: left and right differ.
    int differ = 0;
    // The synthesis window reaches back over 16 slots, so by slot 32 it holds nothing but this
    // frame's samples. The loop covers 128 sample pairs, and more than half must differ.
    for (int i = 32 * 32; i < 36 * 32; ++i) {
        int16_t l, r;
        std::memcpy(&l, stage_.Data() + 4 * i, 2);
        std::memcpy(&r, stage_.Data() + 4 * i + 2, 2);
        differ += l != r;
    }
    EXPECT_GT(differ, 64);
}

// A whole 44.1 kHz stereo stream at 160 kbit/s (80 kbit/s per channel: allocation
// table A, 27 subbands) decoded from its bytes, against the samples requantised by the
// textbook formulas and fed to a synthesis of its own. A decoder that took table B (30
// subbands) would read three more allocation fields per channel and every field after
// them out of place.
TEST(Layer2StreamTest, StereoAt160KbitsUsesTableAFromTheFirstFrameToTheLast) {
    constexpr int kFrames = 6;
    constexpr size_t kFrameBytes = 160 * 144000 / 44100;  // 522, no padding
    // Table A's allocation field widths: 4 bits up to subband 10, 3 to 22, 2 to 26.
    auto nbal = [](int sb) { return sb < 11 ? 4 : sb < 23 ? 3 : 2; };
    // Subband, channel, allocation and what it codes (table A): 31 levels in 5-bit
    // codes, 7 levels in 3-bit codes, 5 levels grouped in 7 bits, 3 levels grouped in 5,
    // 65535 levels in 16-bit codes.
    struct Band { int sb, ch, alloc, bits, levels; bool grouped; };
    // Not in subband order, so the loops below search this array for each subband and channel in
    // turn to write the fields in stream order.
    const Band bands[] = {{1, 0, 4, 5, 31, false}, {4, 1, 3, 3, 7, false},
                          {12, 0, 2, 7, 5, true},  {24, 1, 1, 5, 3, true},
                          {2, 1, 15, 16, 65535, false}};
    std::mt19937 rng(160);
    std::vector<uint8_t> file;
    std::vector<std::array<std::array<float, 32>, 2>> slots;  // every time slot's samples
    for (int frame = 0; frame < kFrames; ++frame) {
        BitWriter w;
        // Header: MPEG-1 Layer II, no CRC, 160 kbit/s, 44.1 kHz, no padding, stereo.
        w.Put(0xFFFD, 16).Put(9, 4).Put(0, 2).Put(0, 1).Put(0, 1).Put(0, 2).Put(0, 2);
        w.Put(0, 1).Put(0, 1).Put(0, 2);
        for (int sb = 0; sb < 27; ++sb)
            for (int ch = 0; ch < 2; ++ch) {
                int a = 0;
                for (const Band &b : bands)
                    if (b.sb == sb && b.ch == ch) a = b.alloc;
                w.Put(uint32_t(a), nbal(sb));
            }
        // Three scale factors each (selection 0), in subband and channel order.
        int scale[32][2][3] = {};
        // A pass of its own, because the selections of all subbands and channels come before the
        // first scale factor.
        for (int sb = 0; sb < 27; ++sb)
            for (int ch = 0; ch < 2; ++ch)
                for (const Band &b : bands)
                    if (b.sb == sb && b.ch == ch) w.Put(0, 2);
        for (int sb = 0; sb < 27; ++sb)
            for (int ch = 0; ch < 2; ++ch)
                for (const Band &b : bands)
                    if (b.sb == sb && b.ch == ch)
                        for (int part = 0; part < 3; ++part) {
                            scale[sb][ch][part] = 1 + int(rng() % 12);
                            w.Put(uint32_t(scale[sb][ch][part]), 6);
                        }
        for (int g = 0; g < 12; ++g) {
            // Three time slots, each indexed by channel and subband. Zero at the start, so
            // subbands without an allocation stay silent in the reference.
            std::array<std::array<float, 32>, 2> triple[3] = {};
            for (int sb = 0; sb < 27; ++sb)
                for (int ch = 0; ch < 2; ++ch)
                    for (const Band &b : bands) {
                        if (b.sb != sb || b.ch != ch) continue;
                        const double sf = test::ScaleFactor(scale[sb][ch][g / 4]);
                        if (b.grouped) {
                            uint32_t code = rng() % uint32_t(b.levels * b.levels * b.levels);
                            w.Put(code, b.bits);
                            // The codeword has been written by now, so code can be divided down,
                            // giving the first sample from the lowest digit.
                            for (int t = 0; t < 3; ++t, code /= uint32_t(b.levels))
                                triple[t][size_t(ch)][size_t(sb)] = float(
                                    test::Requantise(code % uint32_t(b.levels),
                                                     test::DigitBits(b.levels), b.levels) * sf);
                        } else {
                            for (int t = 0; t < 3; ++t) {
                                const uint32_t code = rng() % uint32_t(b.levels);
                                w.Put(code, b.bits);
                                triple[t][size_t(ch)][size_t(sb)] =
                                    float(test::Requantise(code, b.bits, b.levels) * sf);
                            }
                        }
                    }
            for (auto &t : triple) slots.push_back(t);
        }
        // A frame needs 1316 bits, or 165 bytes. The check makes sure that the resize below only
        // pads and never cuts codes off.
        ASSERT_LE(w.Bytes(), kFrameBytes);
        std::vector<uint8_t> bytes = w.Finish(0);
        // The next header has to start exactly one frame length after this one.
        bytes.resize(kFrameBytes, 0);  // ancillary data
        file.insert(file.end(), bytes.begin(), bytes.end());
    }

    auto decoder = StreamDecoder::FromMemory(file);
    ASSERT_TRUE(decoder);
    std::vector<uint8_t> pcm;
    // The loop ends at the first status other than a frame, be it the end or an error; the frame
    // and error counts below tell the two apart.
    for (auto f = decoder->Next(); f.status == StreamDecoder::Status::kFrame; f = decoder->Next()) {
        EXPECT_EQ(decoder->Header().bitrateIndex, 9);
        EXPECT_EQ(decoder->Header().channelCount, 2);
        pcm.insert(pcm.end(), f.pcm.begin(), f.pcm.end());
    }
    EXPECT_EQ(decoder->FramesDecoded(), uint32_t(kFrames));
    EXPECT_EQ(decoder->StreamErrors(), 0u);
    // Has to stop the test on a mismatch: the reference writes one step per slot into a buffer
    // sized from pcm, and would run past its end if frames were missing.
    ASSERT_EQ(pcm.size(), slots.size() * Synthesizer::kOutputStep);

    // One synthesizer runs through all six frames without being cleared in between, since the
    // filter history carries over frame boundaries.
    Synthesizer synth;
    synth.ClearHistory();
    std::vector<uint8_t> expected(pcm.size());
    for (size_t i = 0; i < slots.size(); ++i)
        synth.SynthStereo16(slots[i][0].data(), slots[i][1].data(),
                            expected.data() + Synthesizer::kOutputStep * i);
    int maxDiff = 0, loud[2] = {0, 0};
    for (size_t i = 0; i < pcm.size(); i += 2) {
        int16_t got, want;
        std::memcpy(&got, pcm.data() + i, 2);
        std::memcpy(&want, expected.data() + i, 2);
        maxDiff = std::max(maxDiff, std::abs(got - want));
        // Samples alternate between left and right, so the parity of the sample index i / 2 picks
        // the channel.
        loud[(i / 2) % 2] += std::abs(want) > 1000;
    }
    EXPECT_LE(maxDiff, 1);
    EXPECT_GT(loud[0], 1000);  // both channels carry sound: silence cannot pass
    EXPECT_GT(loud[1], 1000);
}

}  // namespace
}  // namespace taramil
