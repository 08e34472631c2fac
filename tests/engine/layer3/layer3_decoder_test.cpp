// The frame driver on hand-built MPEG-1 Layer III frames, read by the input stream from a
// temporary file, with recording synthesis routines in place of the filterbank.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "layer3/layer3_tables.h"
#include "layer3_test_util.h"
#include "output/output_buffer.h"

namespace taramil {
namespace {

namespace fs = std::filesystem;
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

struct SynthCall {
    int channel;  // -1 for the one-channel routine
    uint8_t *out;
    float first;  // subband 0 of the block
};
std::vector<SynthCall> Calls;

void RecordSynth(EngineState *, float *block, int channel, uint8_t *out) {
    Calls.push_back({channel, out, block[0]});
}
void RecordSynthMono(EngineState *, float *block, uint8_t *out) {
    Calls.push_back({-1, out, block[0]});
}

class Layer3DecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calls.clear();
        std::memset(OverlapBuffer, 0, sizeof OverlapBuffer);
        OverlapSelect[0] = OverlapSelect[1] = 0;
        path = fs::temp_directory_path() /
               ("taramil_layer3_driver_" + std::to_string(getpid()) + ".mp3");
        engine.audioBuffersize = 16384;
        ASSERT_TRUE(AllocatePcmBlock(engine.audioBuffersize));
        PcmFill = 0;
    }
    void TearDown() override {
        decoder.reset();
        stream.reset();
        ReleasePcmBlock();
        fs::remove(path);
    }
    void Open(const std::vector<std::vector<uint8_t>> &frames) {
        std::ofstream f(path, std::ios::binary);
        for (const auto &frame : frames)
            f.write(reinterpret_cast<const char *>(frame.data()), std::streamsize(frame.size()));
        f.close();
        engine.inputFilename = pathText.assign(path.string()).c_str();
        stream = std::make_unique<InputStream>(&engine);
        decoder = std::make_unique<FrameDecoder>(&engine, nullptr, stream.get());
    }
    // Reads and decodes the next frame as the playback thread does.
    void DecodeNext() {
        ASSERT_EQ(stream->ReadFrame(header), 1);
        header.synth = RecordSynth;
        header.synthMono = RecordSynthMono;
        header.outputStep = 128;
        decoder->DecodeLayer3Frame(header);
    }

    fs::path path;
    std::string pathText;
    EngineState engine;
    FrameHeader header;
    std::unique_ptr<InputStream> stream;
    std::unique_ptr<FrameDecoder> decoder;
};

TEST_F(Layer3DecoderTest, OneChannelUsesTheMonoRoutine) {
    Open({Frame(3, 0, {Tone(), Silent()})});
    DecodeNext();
    ASSERT_EQ(Calls.size(), 36u);
    for (size_t t = 0; t < Calls.size(); ++t) {
        EXPECT_EQ(Calls[t].channel, -1);
        EXPECT_EQ(Calls[t].out, PcmBlock + 128 * t);
    }
    EXPECT_EQ(PcmFill, 36u * 128);
}

TEST_F(Layer3DecoderTest, TwoChannelsShareEachSlotsOutput) {
    Open({Frame(0, 0, {Tone(), Silent(), Silent(), Tone()})});
    DecodeNext();
    ASSERT_EQ(Calls.size(), 72u);
    for (size_t t = 0; t < 36; ++t) {
        EXPECT_EQ(Calls[2 * t].channel, 0);
        EXPECT_EQ(Calls[2 * t + 1].channel, 1);
        EXPECT_EQ(Calls[2 * t].out, PcmBlock + 128 * t);
        EXPECT_EQ(Calls[2 * t + 1].out, PcmBlock + 128 * t);
    }
    // Granule 0 carries signal in channel 0 only, granule 1 in channel 1 only.
    EXPECT_NE(Calls[2].first, 0.0f);
    EXPECT_EQ(Calls[3].first, 0.0f);
}

TEST_F(Layer3DecoderTest, BlockIsHandedOnEvery128Slots) {
    std::vector<std::vector<uint8_t>> frames(4, Frame(3, 0, {Silent(), Silent()}));
    Open(frames);
    const uint32_t expected[4] = {36 * 128, 72 * 128, 108 * 128, 16 * 128};
    for (int i = 0; i < 4; ++i) {
        DecodeNext();
        EXPECT_EQ(PcmFill, expected[i]) << i;
    }
}

TEST_F(Layer3DecoderTest, BudgetOverrunEndsTheFrame) {
    Open({Frame(3, 0, {Overrun(), Tone()}), Frame(3, 0, {Tone(), Overrun()}),
          Frame(0, 0, {Tone(), Overrun(), Tone(), Tone()}), Frame(3, 0, {Silent(), Silent()})});
    for (auto &v : SubbandReadout) v.store(-5.0f);
    DecodeNext();
    EXPECT_EQ(Calls.size(), 0u);
    EXPECT_EQ(PcmFill, 0u);
    for (auto &v : SubbandReadout) EXPECT_EQ(v.load(), -5.0f);

    DecodeNext();  // the second granule fails: 18 slots
    EXPECT_EQ(Calls.size(), 18u);
    EXPECT_EQ(PcmFill, 18u * 128);

    Calls.clear();
    DecodeNext();  // channel 1 of granule 0 fails: nothing
    EXPECT_EQ(Calls.size(), 0u);
    EXPECT_EQ(PcmFill, 18u * 128);

    DecodeNext();  // the next frame decodes as usual
    EXPECT_EQ(Calls.size(), 36u);
}

TEST_F(Layer3DecoderTest, SubbandReadoutFollowsChannelZero) {
    Open({Frame(0, 0, {Silent(), Tone(), Tone(), Silent()})});
    DecodeNext();
    ASSERT_EQ(Calls.size(), 72u);
    // After granule 1 the read-out holds channel 0's subband 0 of its 18 slots.
    bool signal = false;
    for (int t = 0; t < 18; ++t) {
        EXPECT_EQ(SubbandReadout[t].load(), Calls[size_t(36 + 2 * t)].first) << t;
        signal |= SubbandReadout[t].load() != 0.0f;
    }
    EXPECT_TRUE(signal);
}

TEST_F(Layer3DecoderTest, ANewDecoderKeepsTheOverlap) {
    // A second file's decoder adds the last granule's overlap of the first file.
    OverlapBuffer[0][1][5] = 0.25f;
    OverlapSelect[0] = 1;
    Open({Frame(3, 0, {Silent(), Silent()})});
    EXPECT_EQ(OverlapBuffer[0][1][5], 0.25f);
    EXPECT_EQ(OverlapSelect[0], 1);
    header.synth = RecordSynth;
    DecodeNext();
    EXPECT_EQ(Calls[5].first, 0.25f);  // subband 0, slot 5 of the first granule
}

TEST_F(Layer3DecoderTest, CorruptSideInformationSkipsTheFrame) {
    GranuleSpec bad;
    bad.fields.window_switching = 1;
    bad.fields.block_type = 0;
    Open({Frame(3, 0, {Tone(), bad}), Frame(3, 0, {Tone(), Tone()})});
    DecodeNext();
    EXPECT_EQ(Calls.size(), 0u);
    DecodeNext();
    EXPECT_EQ(Calls.size(), 36u);
}

}  // namespace
}  // namespace taramil
