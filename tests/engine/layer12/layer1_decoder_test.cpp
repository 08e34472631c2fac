// The Layer I decoder on hand-built frames.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bit_writer.h"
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

class Layer1Test : public ::testing::Test {
protected:
    void SetUp() override {
        synth_.ClearHistory();
    }

    static FrameHeader Header(int channels, int mode = 0, int modeExt = 0) {
        FrameHeader h;
        h.layer = 1;
        h.channelCount = channels;
        h.mode = channels == 1 ? 3 : mode;
        h.modeExt = modeExt;
        // Mode extension 0 to 3 gives a bound of 4, 8, 12 or 16. Without joint stereo the bound is
        // 32, so no subband is shared.
        h.jsBound = h.mode == 1 ? 4 * modeExt + 4 : 32;
        return h;
    }

    BitReader stream_;
    Synthesizer synth_;
    FramePcm stage_;
};

TEST_F(Layer1Test, AllocationOneCodesAreTwoThirdSteps) {
    FrameHeader h = Header(1);
    BitWriter w;
    for (int sb = 0; sb < 32; ++sb) w.Put(sb < 4 ? 1 : 0, 4);
    for (int sb = 0; sb < 4; ++sb) w.Put(3, 6);  // scale factor 1.0
    const size_t sideBits = w.Bits();
    // Code c of three levels stands for (2c - 2) / 3, so 0 to 3 give -2/3, 0, 2/3 and 4/3. Code 3
    // lies past the three levels and pins down that it is scaled like the others.
    for (uint32_t c = 0; c < 4; ++c) w.Put(c, 2);
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer1Side side;
    ReadLayer1Allocation(stream_, h, side);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(sideBits));
    EXPECT_EQ(sideBits, 32u * 4 + 4 * 6);
    EXPECT_EQ(side.slotBits, 8u);
    float fraction[2][32];
    DequantizeLayer1Slot(stream_, side, fraction);
    EXPECT_FLOAT_EQ(fraction[0][0], -2.0f / 3);
    EXPECT_EQ(fraction[0][1], 0.0f);
    EXPECT_FLOAT_EQ(fraction[0][2], 2.0f / 3);
    EXPECT_FLOAT_EQ(fraction[0][3], 4.0f / 3);
    for (int sb = 4; sb < 32; ++sb) EXPECT_EQ(fraction[0][sb], 0.0f);
}

TEST_F(Layer1Test, EveryAllocationMatchesTheTextbookRequantisation) {
    FrameHeader h = Header(1);
    std::mt19937 rng(5);
    BitWriter w;
    // Subband sb gets allocation sb mod 16 (15: forbidden, read as 16-bit codes).
    for (int sb = 0; sb < 32; ++sb) w.Put(sb % 16, 4);
    // Entries with allocation 0 stay unset, which holds because the check loop skips those
    // subbands before reading them.
    int scale[32];
    for (int sb = 0; sb < 32; ++sb)
        if (sb % 16) w.Put(scale[sb] = int(rng() % 63), 6);
    uint32_t codes[32];
    for (int sb = 0; sb < 32; ++sb) {
        const int n = sb % 16;
        if (!n) continue;
        // Allocation n has n + 1 bits and 2^(n+1) - 1 levels. The modulus leaves out the all-ones
        // code: n = 2 draws 0 to 6, never 7.
        codes[sb] = rng() % ((1u << (n + 1)) - 1);
        w.Put(codes[sb], n + 1);
    }
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer1Side side;
    ReadLayer1Allocation(stream_, h, side);
    float fraction[2][32];
    DequantizeLayer1Slot(stream_, side, fraction);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(w.Bits()));
    for (int sb = 0; sb < 32; ++sb) {
        const int n = sb % 16;
        if (!n) {
            EXPECT_EQ(fraction[0][sb], 0.0f);
            continue;
        }
        const double want = test::Requantise(codes[sb], n + 1, (1 << (n + 1)) - 1) *
                            test::ScaleFactor(scale[sb]);
        // The relative part covers float rounding; the absolute part keeps the bound above zero
        // when the code is the middle level and the expected value is 0.
        EXPECT_NEAR(fraction[0][sb], want, std::abs(want) * 1e-6 + 1e-12) << "subband " << sb;
    }
}

TEST_F(Layer1Test, JointStereoSharesCodesAboveTheBound) {
    FrameHeader h = Header(2, 1, 0);  // bound 4
    BitWriter w;
    // Below the bound both channels have a field, channel 0 first. From subband 4 up a single
    // field serves both.
    for (int sb = 0; sb < 4; ++sb) w.Put(sb == 1 ? 2 : 0, 4).Put(sb == 2 ? 3 : 0, 4);
    for (int sb = 4; sb < 32; ++sb) w.Put(sb == 10 ? 4 : 0, 4);
    w.Put(5, 6);                // subband 1, channel 0
    w.Put(6, 6);                // subband 2, channel 1
    w.Put(3, 6).Put(12, 6);     // subband 10, channels 0 and 1
    const size_t sideBits = w.Bits();
    EXPECT_EQ(sideBits, 4u * 8 + 28 * 4 + 4 * 6);
    // Allocations 2, 3 and 4 take 3, 4 and 5 bits, 12 in all. The 5-bit code of subband 10 is sent
    // once, although both channels use it.
    w.Put(6, 3).Put(11, 4).Put(25, 5);
    auto data = w.Finish();
    PointAt(stream_, data, uint32_t(data.size()));
    Layer1Side side;
    ReadLayer1Allocation(stream_, h, side);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(sideBits));
    EXPECT_EQ(side.slotBits, 12u);
    float fraction[2][32];
    DequantizeLayer1Slot(stream_, side, fraction);
    EXPECT_FLOAT_EQ(fraction[0][1], float(test::Requantise(6, 3, 7) * test::ScaleFactor(5)));
    EXPECT_EQ(fraction[1][1], 0.0f);
    EXPECT_FLOAT_EQ(fraction[1][2], float(test::Requantise(11, 4, 15) * test::ScaleFactor(6)));
    // Code 25 of 31 levels is (50 - 30) / 31 = 20/31. Scale index 3 leaves it as it is and index
    // 12 divides it by 8.
    const double v = test::Requantise(25, 5, 31);
    EXPECT_FLOAT_EQ(fraction[0][10], float(v * test::ScaleFactor(3)));
    EXPECT_FLOAT_EQ(fraction[1][10], float(v * test::ScaleFactor(12)));
    EXPECT_FLOAT_EQ(fraction[0][10] / fraction[1][10], 8.0f);  // 9 scale steps: 2^3
}

TEST_F(Layer1Test, WholeFramesInBothChannelLayouts) {
    for (int channels : {1, 2}) {
        FrameHeader h = Header(channels);
        std::mt19937 rng(17 + channels);
        BitWriter w;
        int alloc[2][32] = {};
        // Allocations stay within 0 to 14, clear of the forbidden 15, and subbands 12 to 31 stay
        // silent.
        for (int sb = 0; sb < 12; ++sb)
            for (int ch = 0; ch < channels; ++ch) alloc[ch][sb] = int(rng() % 15);
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < channels; ++ch) w.Put(alloc[ch][sb], 4);
        int scale[2][32];
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < channels; ++ch)
                if (alloc[ch][sb]) w.Put(scale[ch][sb] = int(rng() % 20) + 1, 6);
        // Twelve slots of two channels, indexed 2 * slot + ch. With one channel the odd entries
        // stay unused.
        std::vector<std::vector<float>> blocks(24, std::vector<float>(32, 0.0f));
        for (int slot = 0; slot < 12; ++slot)
            for (int sb = 0; sb < 32; ++sb)
                for (int ch = 0; ch < channels; ++ch) {
                    const int n = alloc[ch][sb];
                    if (!n) continue;
                    const uint32_t code = rng() % ((1u << (n + 1)) - 1);
                    w.Put(code, n + 1);
                    blocks[2 * slot + ch][sb] = float(test::Requantise(code, n + 1, (1 << (n + 1)) - 1) *
                                                      test::ScaleFactor(scale[ch][sb]));
                }
        auto data = w.Finish();
        PointAt(stream_, data, uint32_t(w.Bytes()));
        // The fixture's synthesizer and stage serve both passes of the loop, so what the
        // one-channel pass left behind has to go before the stereo frame is decoded.
        synth_.ClearHistory();
        stage_.Clear();
        DecodeLayer1Frame(h, stream_, synth_, stage_);
        // A slot yields 32 samples for two output channels at 2 bytes each, 128 bytes, also when
        // the frame has one channel.
        EXPECT_EQ(stage_.Fill(), 12u * 128);
        EXPECT_EQ(BitsRead(stream_, data), int64_t(w.Bits()));

        std::vector<uint8_t> expected(12 * 128);
        // The reference runs through the same synthesizer as the decoder did, so it must start
        // from the same empty history or the first slots would differ.
        synth_.ClearHistory();
        for (int slot = 0; slot < 12; ++slot) {
            uint8_t *out = expected.data() + 128 * slot;
            if (channels == 1) {
                synth_.SynthFullMonoToStereo16(blocks[2 * slot].data(), out);
            } else {
                synth_.SynthFullStereo16(blocks[2 * slot].data(), 0, out);
                synth_.SynthFullStereo16(blocks[2 * slot + 1].data(), 1, out);
            }
        }
        int maxDiff = 0;
        for (size_t i = 0; i < expected.size(); i += 2) {
            int16_t a, b;
            std::memcpy(&a, stage_.Data() + i, 2);
            std::memcpy(&b, expected.data() + i, 2);
            maxDiff = std::max(maxDiff, std::abs(a - b));
        }
        // One step of the 16-bit output is allowed for rounding.
        EXPECT_LE(maxDiff, 1) << channels << " channels";
        if (channels == 1) {
            // One-channel output is doubled, so the two 16-bit halves of each 4-byte pair must be
            // identical.
            for (size_t i = 0; i < expected.size(); i += 4)
                ASSERT_EQ(std::memcmp(stage_.Data() + i, stage_.Data() + i + 2, 2), 0);
        }
    }
}

TEST_F(Layer1Test, FrameThatAsksForMoreBitsThanItHoldsStopsAtItsEnd) {
    FrameHeader h = Header(2);
    BitWriter w;
    for (int sb = 0; sb < 32; ++sb) w.Put(14, 4).Put(14, 4);  // 64 codes of 15 bits a slot
    for (int i = 0; i < 64; ++i) w.Put(20, 6);
    const size_t sideBits = w.Bits();
    // 300 bytes are 2400 bits. Two slots use 1920 and the 480 left over cannot hold a third.
    for (int i = 0; i < 300; ++i) w.Put(0x33, 8);  // two slots of 960 bits and some
    auto data = w.Finish(2000);
    PointAt(stream_, data, uint32_t(w.Bytes()));
    DecodeLayer1Frame(h, stream_, synth_, stage_);
    // The output still has its full length of twelve slots, though the codes ran out after two.
    EXPECT_EQ(stage_.Fill(), 12u * 128);
    EXPECT_EQ(BitsRead(stream_, data), int64_t(sideBits + 2 * 960));
}

}  // namespace
}  // namespace taramil
