// The frame driver on hand-built MPEG-1 Layer III frames, read by the input stream from
// memory, through the synthesis into a staging block.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "input/input_stream.h"
#include "layer3/layer3_decoder.h"
#include "layer3_test_util.h"
#include "output/pcm_stage.h"
#include "synthesis/frame_pcm.h"
#include "synthesis/synthesizer.h"

namespace taramil {
namespace {

using test::BitWriter;
using test::GranuleFields;
using test::WriteGranule;

// 128 kbit/s at 44100 Hz without padding: 417 bytes, 413 after the header.
constexpr int kFrameData = 413;

struct GranuleSpec {
    GranuleFields fields;
    BitWriter mainData;  // scale factors and Huffman data, part2_3_length bits
};

// One frame: header, side information (main_data_begin 0), then the main data of every
// granule and channel in order, zero-padded to the frame's length.
std::vector<uint8_t> Frame(int mode, int modeExt, std::vector<GranuleSpec> granules) {
    const int channels = mode == 3 ? 1 : 2;
    BitWriter w;
    w.Put(0xFFFB9000u | uint32_t(mode) << 6 | uint32_t(modeExt) << 4, 32);
    w.Put(0, 9);
    w.Put(0, channels == 1 ? 5 : 3);
    for (int ch = 0; ch < channels; ++ch) w.Put(0, 4);
    for (GranuleSpec &g : granules) {
        g.fields.part2_3_length = g.mainData.BitCount();
        WriteGranule(w, g.fields, false);
    }
    for (const GranuleSpec &g : granules)
        for (int i = 0; i < g.mainData.BitCount(); ++i) {
            const std::vector<uint8_t> bytes = g.mainData.Bytes();
            w.PutBit((bytes[size_t(i / 8)] >> (7 - i % 8)) & 1);
        }
    std::vector<uint8_t> frame = w.Bytes();
    frame.resize(4 + kFrameData, 0);
    return frame;
}

GranuleSpec Silent() { return GranuleSpec{}; }

// Big value 1 at line 0 (table 1, gain 1): subband 0 carries signal.
GranuleSpec Tone() {
    GranuleSpec g;
    g.fields.big_values = 1;
    g.fields.table_select[0] = 1;
    g.mainData.PutCode(test::PairCode(1, 1, 0));
    g.mainData.Put(0, 1);
    return g;
}

// Claims no bits but needs some: the budget overruns.
GranuleSpec Overrun() {
    GranuleSpec g;
    g.fields.big_values = 1;
    g.fields.table_select[0] = 1;
    return g;
}

// The PCM sample of `channel` in stereo frame `n` of the staged bytes.
int16_t Sample(const PcmStage &stage, int n, int channel) {
    const uint8_t *p = stage.Data() + 4 * n + 2 * channel;
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// Stereo frames [first, last) of one channel hold only zeros.
bool Silent(const PcmStage &stage, int channel, int first, int last) {
    for (int n = first; n < last; ++n)
        if (Sample(stage, n, channel) != 0) return false;
    return true;
}

class Layer3DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(stage.Allocate(16384)); }
    void Open(const std::vector<std::vector<uint8_t>> &frames) {
        bytes.clear();
        for (const auto &frame : frames) bytes.insert(bytes.end(), frame.begin(), frame.end());
        stream = InputStream::FromMemory(bytes);
    }
    // Reads and decodes the next frame, and stages its PCM into blocks as the playback
    // thread does (a full block is handed on: emptied here); false when the frame gave
    // no sound.
    bool DecodeNext() {
        EXPECT_EQ(stream->ReadFrame(header), ReadResult::kFrame);
        pcm.Clear();
        const bool sound = decoder.DecodeFrame(header, stream->bits, synth, pcm, readout);
        for (std::span<const uint8_t> rest = pcm.Bytes(); !rest.empty();) {
            rest = rest.subspan(stage.Append(rest));
            if (stage.Full()) stage.Discard();
        }
        return sound;
    }
    // Stereo frames staged so far.
    int Staged() const { return int(stage.Fill() / 4); }

    std::vector<uint8_t> bytes;
    FrameHeader header;
    std::unique_ptr<InputStream> stream;
    Layer3Decoder decoder;
    Synthesizer synth;
    FramePcm pcm;
    PcmStage stage;
    float readout[18] = {};
};

TEST_F(Layer3DecoderTest, OneChannelIsPlayedOnBoth) {
    Open({Frame(3, 0, {Tone(), Silent()})});
    EXPECT_TRUE(DecodeNext());
    EXPECT_EQ(stage.Fill(), 36u * 128);
    bool sound = false;
    for (int n = 0; n < Staged(); ++n) {
        ASSERT_EQ(Sample(stage, n, 0), Sample(stage, n, 1)) << n;
        sound |= Sample(stage, n, 0) != 0;
    }
    EXPECT_TRUE(sound);
}

TEST_F(Layer3DecoderTest, TwoChannelsKeepTheirOwnSignal) {
    // Granule 0 carries signal in channel 0 only, granule 1 in channel 1 only.
    Open({Frame(0, 0, {Tone(), Silent(), Silent(), Tone()})});
    EXPECT_TRUE(DecodeNext());
    ASSERT_EQ(stage.Fill(), 36u * 128);
    EXPECT_FALSE(Silent(stage, 0, 0, 18 * 32));
    EXPECT_TRUE(Silent(stage, 1, 0, 18 * 32));
    EXPECT_FALSE(Silent(stage, 1, 18 * 32, 36 * 32));
}

TEST_F(Layer3DecoderTest, BlockIsHandedOnEvery128Slots) {
    std::vector<std::vector<uint8_t>> frames(4, Frame(3, 0, {Silent(), Silent()}));
    Open(frames);
    const uint32_t expected[4] = {36 * 128, 72 * 128, 108 * 128, 16 * 128};
    for (int i = 0; i < 4; ++i) {
        DecodeNext();
        EXPECT_EQ(stage.Fill(), expected[i]) << i;
    }
}

TEST_F(Layer3DecoderTest, BudgetOverrunEndsTheFrame) {
    Open({Frame(3, 0, {Overrun(), Tone()}), Frame(3, 0, {Tone(), Overrun()}),
          Frame(0, 0, {Tone(), Overrun(), Tone(), Tone()}), Frame(3, 0, {Silent(), Silent()})});
    for (auto &v : readout) v = -5.0f;
    EXPECT_FALSE(DecodeNext());
    EXPECT_EQ(stage.Fill(), 0u);
    for (auto &v : readout) EXPECT_EQ(v, -5.0f);

    EXPECT_FALSE(DecodeNext());  // the second granule fails: 18 slots
    EXPECT_EQ(stage.Fill(), 18u * 128);

    EXPECT_FALSE(DecodeNext());  // channel 1 of granule 0 fails: nothing
    EXPECT_EQ(stage.Fill(), 18u * 128);

    EXPECT_TRUE(DecodeNext());  // the next frame decodes as usual
    EXPECT_EQ(stage.Fill(), 54u * 128);
}

TEST_F(Layer3DecoderTest, SubbandReadoutFollowsChannelZero) {
    // Channel 0 is silent in granule 0 and carries the tone in granule 1; channel 1 the
    // other way round. After the frame the read-out holds channel 0's subband 0 of the
    // 18 slots of granule 1, which carry the tone.
    Open({Frame(0, 0, {Silent(), Tone(), Tone(), Silent()})});
    EXPECT_TRUE(DecodeNext());
    bool signal = false;
    for (auto &v : readout) signal |= v != 0.0f;
    EXPECT_TRUE(signal);

    // Without a read-out nothing is written.
    for (auto &v : readout) v = -5.0f;
    Open({Frame(0, 0, {Tone(), Tone(), Tone(), Tone()})});
    EXPECT_TRUE(decoder.DecodeFrame((stream->ReadFrame(header), header), stream->bits, synth,
                                    pcm, nullptr));
    for (auto &v : readout) EXPECT_EQ(v, -5.0f);
}

TEST_F(Layer3DecoderTest, TheOverlapCarriesToTheNextGranuleUntilCleared) {
    // The tone's second IMDCT half sounds in the silent granule after it. The second
    // frame stops after its first granule (an overrun), so the read-out keeps that
    // granule's subband 0: the carried overlap, or silence once the overlap is cleared.
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        Layer3Decoder fresh;
        Open({Frame(3, 0, {Silent(), Tone()}), Frame(3, 0, {Silent(), Overrun()})});
        ASSERT_EQ(stream->ReadFrame(header), ReadResult::kFrame);
        ASSERT_TRUE(fresh.DecodeFrame(header, stream->bits, synth, pcm, readout));
        if (clear) fresh.ClearOverlap();
        ASSERT_EQ(stream->ReadFrame(header), ReadResult::kFrame);
        EXPECT_FALSE(fresh.DecodeFrame(header, stream->bits, synth, pcm, readout));
        bool carried = false;
        for (auto &v : readout) carried |= v != 0.0f;
        EXPECT_EQ(carried, !clear);
    }
}

TEST_F(Layer3DecoderTest, CorruptSideInformationSkipsTheFrame) {
    GranuleSpec bad;
    bad.fields.window_switching = 1;
    bad.fields.block_type = 0;
    Open({Frame(3, 0, {Tone(), bad}), Frame(3, 0, {Tone(), Tone()})});
    EXPECT_FALSE(DecodeNext());
    EXPECT_EQ(stage.Fill(), 0u);
    EXPECT_TRUE(DecodeNext());
    EXPECT_EQ(stage.Fill(), 36u * 128);
}

}  // namespace
}  // namespace taramil
