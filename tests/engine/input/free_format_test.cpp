// Free-format streams (bitrate index 0): the frame length is the distance from the first
// header to the next one of the stream, padding as usual; length, bitrate and seeking
// work as for a constant bitrate.
#include <gtest/gtest.h>

#include "input/frame_header.h"
#include "stream_fixture.h"

namespace {

using fixture::Bytes;
using fixture::FrameParams;

class FreeFormatTest : public fixture::StreamTest {};

// A stream of the table's bitrate `f.bitrateIndex` rewritten as free format: every
// header's bitrate index set to 0, the frames as long as before.
Bytes FreeFormat(const FrameParams &f, int count, int padEvery) {
    Bytes bytes = fixture::Stream(f, count, padEvery, true);
    for (size_t at = 0; at + 4 <= bytes.size();) {
        bytes[at + 2] &= 0x0F;
        FrameParams g = f;
        g.padding = (bytes[at + 2] >> 1) & 1;
        at += size_t(fixture::FrameBytes(g));
    }
    return bytes;
}

TEST_F(FreeFormatTest, FramesLengthAndSeeksAsForAConstantBitrate) {
    const struct {
        const char *name;
        FrameParams stream;
        int padEvery;
        int sideInfo;  // Layer III side information bytes
    } cases[] = {
        {"Layer III 44.1 kHz 128 kbit/s, padded", {3, 3, 9, 0, 0, 1, 0, false}, 3, 32},
        {"Layer III 44.1 kHz 320 kbit/s, first frame padded", {3, 3, 14, 0, 0, 0, 0, false}, 1, 32},
        {"Layer III 22.05 kHz mono 64 kbit/s", {2, 3, 8, 0, 0, 3, 0, false}, 2, 9},
        {"Layer III 32 kHz with CRC", {3, 3, 11, 2, 0, 0, 0, true}, 0, 34},
        {"Layer II 48 kHz 192 kbit/s", {3, 2, 10, 1, 0, 0, 0, false}, 0, 0},
        {"Layer I 44.1 kHz 384 kbit/s, padded", {3, 1, 12, 0, 0, 0, 0, false}, 4, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kFrames = 60;
        auto s = Open(FreeFormat(c.stream, kFrames, c.padEvery));
        const int markerAt = c.stream.crc ? 2 : 0;
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(h.bitrateIndex, 0);
        EXPECT_EQ(Marker(*s, markerAt), 0u);
        EXPECT_EQ(streamErrors, 0);
        if (c.stream.layer == 3) {
            EXPECT_EQ(int(s->bits.sideInfoLength), c.sideInfo);
        }
        FrameParams first = c.stream;
        first.padding = c.padEvery == 1 ? 1 : 0;
        EXPECT_EQ(int(s->bits.dataLength), fixture::FrameBytes(first) - 4);
        // The bitrate of the frame length, as near the table's as the length allows.
        const double kbps = fixture::Kbps(c.stream);
        EXPECT_NEAR(taramil::FrameReader::Bitrate(s->reader.Info()), kbps * 1000, kbps * 10);
        int read = 1;
        while (Read(*s, h)) {
            EXPECT_EQ(Marker(*s, markerAt), uint32_t(read));
            ++read;
        }
        EXPECT_EQ(read, kFrames);
        EXPECT_EQ(streamErrors, 0);
        EXPECT_EQ(FrameCount(*s), uint32_t(kFrames));
        const int samples = fixture::SamplesPerFrame(c.stream);
        const int rate = fixture::Rate(c.stream);
        EXPECT_EQ(LengthMs(*s), uint32_t(uint64_t(kFrames) * samples * 1000 / rate));
        s->reader.RestartAtFirstFrame(s->bits);
        ASSERT_TRUE(Seek(*s, uint32_t(uint64_t(37) * samples * 1000 / rate + 1)));
        EXPECT_EQ(Marker(*s, markerAt), 37u);
    }
}

// A free-format stream keeps its length: a header at another distance is damage, and a
// header of a bitrate from the table is not one of its frames.
TEST_F(FreeFormatTest, TheMeasuredLengthHoldsForEveryFrame) {
    const FrameParams f{3, 3, 9, 0, 0, 1, 0, false};
    Bytes bytes = FreeFormat(f, 20, 0);
    const size_t frame = size_t(fixture::FrameBytes(f));
    // Frame 5 claims a bitrate of the table, frame 9 loses its sync.
    bytes[5 * frame + 2] |= 0x90;
    bytes[9 * frame] = 0x12;
    auto s = Open(bytes);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 20; ++i)
        if (i != 5 && i != 9) expected.push_back(i);
    EXPECT_EQ(ReadAll(*s), expected);
}

}  // namespace
