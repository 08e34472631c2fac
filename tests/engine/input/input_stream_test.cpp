// The input stream: header parsing and search, resynchronisation, end of file, stream
// figures, seeking, the bit reader, the reservoir copy and the ID3v1 tag.
#include <gtest/gtest.h>

#include <cstring>

#include "input/frame_header.h"
#include "input/input_stream.h"
#include "mpeg_fixture.h"
#include "stream_fixture.h"

using namespace taramil;
using fixture::Bytes;
using fixture::FrameParams;

namespace {

class InputStreamTest : public fixture::StreamTest {};

// ------------------------------------------------------------------ header parsing

struct ParseCase {
    const char *name;
    FrameParams params;
    int layer, samplingIndex, rate, dataLength, lsf, mpeg25;
};

TEST_F(InputStreamTest, ParsesHeaderFieldsAndFrameLengths) {
    const ParseCase cases[] = {
        // name, params{version, layer, bitrate, sampling, padding, mode, modeExt, crc}
        {"L3 128k 44.1 padded", {3, 3, 9, 0, 1, 1, 2, false}, 3, 0, 44100, 414, 0, 0},
        {"L3 128k 44.1 unpadded", {3, 3, 9, 0, 0, 1, 2, false}, 3, 0, 44100, 413, 0, 0},
        {"L2 192k 48 kHz", {3, 2, 10, 1, 0, 0, 0, false}, 2, 1, 48000, 572, 0, 0},
        {"L1 384k 44.1 padded", {3, 1, 12, 0, 1, 0, 0, true}, 1, 0, 44100, 416, 0, 0},
        {"L1 448k 48 kHz", {3, 1, 14, 1, 0, 2, 0, true}, 1, 1, 48000, 444, 0, 0},
        {"MPEG-2 L3 24 kHz", {2, 3, 12, 1, 0, 3, 0, false}, 3, 4, 24000, 380, 1, 0},
        {"MPEG-2 L2 24 kHz", {2, 2, 12, 1, 0, 0, 0, false}, 2, 4, 24000, 764, 1, 0},
        {"MPEG-2.5 L3 11025", {0, 3, 4, 0, 0, 1, 0, false}, 3, 6, 11025, 204, 1, 1},
        {"MPEG-2.5 L3 12 kHz", {0, 3, 4, 1, 0, 0, 0, false}, 3, 7, 12000, 188, 1, 1},
        {"MPEG-2.5 L3 8 kHz", {0, 3, 2, 2, 0, 3, 0, false}, 3, 8, 8000, 140, 1, 1},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open(fixture::Frame(c.params));
        h = FrameHeader{};
        EXPECT_TRUE(Read(*s, h));
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.samplingIndex, c.samplingIndex);
        EXPECT_EQ(FrequencyTable[h.samplingIndex], uint32_t(c.rate));
        EXPECT_EQ(h.lsf, c.lsf);
        EXPECT_EQ(h.mpeg25, c.mpeg25);
        EXPECT_EQ(h.mode, c.params.mode);
        EXPECT_EQ(h.channelCount, c.params.mode == 3 ? 1 : 2);
        EXPECT_EQ(h.hasCrc, c.params.crc ? 1 : 0);
        EXPECT_EQ(int(s->bits.dataLength), c.dataLength);
        EXPECT_EQ(s->bits.bytePointer, s->bits.currentFrame);  // first byte after the header
        EXPECT_EQ(s->bits.bitOffset, 0);
        EXPECT_TRUE(s->reader.Info().valid);
    }
}

TEST_F(InputStreamTest, HeadersWhoseFramesCannotBeReadStartNoStream) {
    const struct {
        const char *name;
        FrameParams params;
    } cases[] = {
        {"free format", {3, 3, 0, 0, 0, 0, 0, false}},
        {"frame longer than a slot", {0, 2, 14, 2, 0, 0, 0, false}},
        {"reserved version bits 01", {1, 3, 9, 0, 0, 0, 0, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        for (int i = 0; i < 10; ++i) fixture::Append(bytes, fixture::Frame(c.params));
        bytes.resize(3000, 0);
        auto s = Open(bytes);
        EXPECT_FALSE(Read(*s, h));
        EXPECT_EQ(streamErrors, 1);
        EXPECT_FALSE(s->reader.Info().valid);
        EXPECT_FALSE(Read(*s, h));  // and stays without a stream
    }
}

TEST_F(InputStreamTest, DerivedFieldsOfLayerThreeAndJointStereo) {
    auto s = Open(fixture::Frame({3, 3, 9, 0, 0, 0, 0, true}));  // stereo with CRC
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(s->bits.sideInfoLength, 34u);

    s = Open(fixture::Frame({2, 3, 8, 0, 0, 3, 0, false}));  // MPEG-2 one channel
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(s->bits.sideInfoLength, 9u);

    s = Open(fixture::Frame({3, 1, 12, 0, 0, 1, 2, true}));  // Layer I joint, bound 12
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(h.jsBound, 12);
    EXPECT_EQ(h.modeExt, 2);

    s = Open(fixture::Frame({3, 1, 12, 0, 0, 0, 0, true}));  // Layer I stereo: all 32
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(h.jsBound, 32);
}

// ------------------------------------------------------------------ the first search

struct SearchCase {
    const char *name;
    Bytes front;
    uint64_t firstFrame;  // expected offset of the first frame
};

TEST_F(InputStreamTest, FindsTheFirstFrameBehindWhatPrecedesIt) {
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    Bytes riff(72, 0);
    std::memcpy(riff.data(), "RIFF", 4);
    std::memcpy(riff.data() + 8, "WAVEfmt ", 8);
    Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x02, 0x01};  // 257 bytes follow
    Bytes id3Body(257, 0);
    id3Body[100] = 0xFF;  // a false header inside the tag
    id3Body[101] = 0xFD;
    id3Body[102] = 0xA0;
    id3Body[103] = 0x00;
    fixture::Append(id3, id3Body);
    Bytes odd(215, 0);
    odd[0x88] = 0x79;
    const SearchCase cases[] = {
        {"nothing in front", {}, 0},
        {"RIFF header", riff, 72},
        {"3000 zero bytes", Bytes(3000, 0), 3000},
        {"215 bytes of junk (not a multiple of 4)", odd, 215},
        {"ID3v2 tag with a false sync inside", id3, 267},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.front;
        fixture::Append(bytes, fixture::Stream(params, 5, 0, true));
        auto s = Open(bytes);
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(s->reader.FirstFrameOffset(), c.firstFrame);
        EXPECT_EQ(Marker(*s), 0u);
        EXPECT_EQ(h.layer, 2);
        EXPECT_EQ(ReadAll(*s), (std::vector<uint32_t>{1, 2, 3, 4}));
    }
}

TEST_F(InputStreamTest, SkipsHeadersWithReservedValuesWhileSearching) {
    const FrameParams good{3, 2, 10, 0, 0, 0, 0, false};
    const uint32_t goodWord = fixture::HeaderWord(good);
    const struct {
        const char *name;
        uint32_t word;
    } reserved[] = {
        {"layer bits 00", goodWord & ~(3u << 17)},
        {"bitrate 1111", goodWord | (15u << 12)},
        {"sampling 11", goodWord | (3u << 10)},
    };
    for (const auto &r : reserved) {
        SCOPED_TRACE(r.name);
        Bytes bytes = {uint8_t(r.word >> 24), uint8_t(r.word >> 16), uint8_t(r.word >> 8),
                       uint8_t(r.word)};
        bytes.resize(400, 0);
        fixture::Append(bytes, fixture::Stream(good, 2, 0, true));
        auto s = Open(bytes);
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(s->reader.FirstFrameOffset(), 400u);
        EXPECT_EQ(streamErrors, 0);

        // Only reserved headers: no frame and no hang.
        Bytes only(8000, 0);
        for (size_t at = 0; at + 4 <= only.size(); at += 500)
            std::memcpy(only.data() + at, bytes.data(), 4);
        s = Open(only);
        EXPECT_FALSE(Read(*s, h));
        EXPECT_FALSE(s->reader.Info().valid);
    }
}

// ------------------------------------------------------------------ frame after frame

TEST_F(InputStreamTest, RegainsSynchronisationAfterJunkBetweenFrames) {
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    Bytes bytes = fixture::Stream(params, 2, 0, true);
    fixture::Append(bytes, Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xFF, 0x00});  // junk
    FrameParams later = params;
    later.mode = 1;  // mode bits may change: the match ignores the low eight bits
    later.modeExt = 3;
    fixture::Append(bytes, fixture::Frame(later, 2));
    fixture::Append(bytes, fixture::Frame(params, 3));
    auto s = Open(bytes);
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(h.changed, 1);
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(h.changed, 0);  // the same header word again
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(h.changed, 1);
    EXPECT_EQ(Marker(*s), 2u);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.modeExt, 3);
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(Marker(*s), 3u);
    EXPECT_EQ(h.mode, 0);
}

TEST_F(InputStreamTest, RegainsTheFrameAfterOneTwoOrThreeJunkBytes) {
    // The word read where frame 2 was due starts with junk and runs into frame 2's own
    // header: the search for the next header must start at the byte after the word's
    // first, not after the whole word, or frame 2 is lost.
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    const struct { const char *name; Bytes junk; } cases[] = {
        {"1 byte", {0x12}},
        {"2 bytes", {0x12, 0x34}},
        {"3 bytes", {0x12, 0x34, 0x56}},
        {"1 byte 0xFF", {0xFF}},
        {"2 bytes 0xFF", {0xFF, 0xFF}},
        {"3 bytes 0xFF", {0xFF, 0xFF, 0xFF}},
        {"3 bytes 0x00", {0x00, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = fixture::Stream(params, 2, 0, true);
        fixture::Append(bytes, c.junk);
        fixture::Append(bytes, fixture::Frame(params, 2));
        auto s = Open(bytes);
        EXPECT_EQ(ReadAll(*s), (std::vector<uint32_t>{0, 1, 2}));
        // The index of frame offsets regains the same frame.
        EXPECT_EQ(FrameCount(*s), 3u);
    }
}

TEST_F(InputStreamTest, EveryFrameHasItsOwnBitrateAndLength) {
    // Variable bitrate: each header's bitrate index gives that frame's length and the
    // bitrate reported while it is the current frame; after junk the reader regains the
    // stream at a header of any bitrate.
    const FrameParams base{3, 3, 9, 0, 0, 1, 0, false};
    const int indices[] = {9, 11, 1, 14, 5, 9, 13};
    Bytes bytes;
    for (int i = 0; i < 7; ++i) {
        FrameParams f = base;
        f.bitrateIndex = indices[i];
        f.padding = i % 2;
        fixture::Append(bytes, fixture::Frame(f, i));
        if (i == 3) fixture::Append(bytes, Bytes{0x12, 0xFF, 0xFB, 0x00, 0x77});  // junk
    }
    auto s = Open(bytes);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(Marker(*s), uint32_t(i));
        FrameParams f = base;
        f.bitrateIndex = indices[i];
        f.padding = i % 2;
        EXPECT_EQ(h.bitrateIndex, indices[i]);
        EXPECT_EQ(int(s->bits.dataLength), fixture::FrameBytes(f) - 4);
        EXPECT_EQ(FrameReader::Bitrate(s->reader.Info()), uint32_t(fixture::Kbps(f)) * 1000);
    }
    EXPECT_FALSE(Read(*s, h));
    EXPECT_EQ(FrameCount(*s), 7u);
}

TEST_F(InputStreamTest, ResynchronisationKeepsToTheStreamsVersionLayerAndRate) {
    // Headers of another layer, version or sampling rate inside junk are passed over.
    const FrameParams base{3, 3, 9, 0, 0, 1, 0, false};
    Bytes bytes = fixture::Frame(base, 0);
    fixture::Append(bytes, fixture::Frame(base, 1));
    for (FrameParams other : {FrameParams{3, 2, 9, 0, 0, 0, 0, false},
                              FrameParams{2, 3, 9, 0, 0, 0, 0, false},
                              FrameParams{3, 3, 9, 1, 0, 0, 0, false}}) {
        const Bytes frame = fixture::Frame(other);
        fixture::Append(bytes, Bytes(frame.begin(), frame.begin() + 40));
    }
    fixture::Append(bytes, fixture::Frame(base, 2));
    fixture::Append(bytes, fixture::Frame(base, 3));
    auto s = Open(bytes);
    EXPECT_EQ(ReadAll(*s), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(h.layer, 3);
    EXPECT_EQ(h.samplingIndex, 0);
}

TEST_F(InputStreamTest, EndsAtTheEndOfTheFile) {
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    // Whole frames: after the last one no frame and the end of the file.
    auto s = Open(fixture::Stream(params, 3, 0, true));
    EXPECT_EQ(ReadAll(*s), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_FALSE(Read(*s, h));
    EXPECT_TRUE(s->reader.AtEndOfFile());

    // A frame cut short is read with zeros in place of the missing bytes.
    Bytes cut = fixture::Stream(params, 3, 0, true);
    std::fill(cut.end() - 400, cut.end(), uint8_t(0x55));
    cut.resize(cut.size() - 300);
    s = Open(cut);
    EXPECT_EQ(ReadAll(*s), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(s->bits.currentFrame[s->bits.dataLength - 301], 0x55);
    for (uint32_t i = s->bits.dataLength - 300; i < s->bits.dataLength; ++i) ASSERT_EQ(s->bits.currentFrame[i], 0);

    // A header with no data after it gives -2.
    Bytes headerOnly = fixture::Stream(params, 2, 0, true);
    const Bytes frame = fixture::Frame(params);
    fixture::Append(headerOnly, Bytes(frame.begin(), frame.begin() + 4));
    s = Open(headerOnly);
    ASSERT_TRUE(Read(*s, h));
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(s->ReadFrame(h), ReadResult::kEnd);

    // Junk to the end: the resynchronisation scan ends there too.
    Bytes junk = fixture::Stream(params, 2, 0, true);
    fixture::Append(junk, fixture::RandomBytes(5000, 7));
    s = Open(junk);
    const auto read = ReadAll(*s);
    ASSERT_GE(read.size(), 2u);
    EXPECT_TRUE(s->reader.AtEndOfFile());
}

// ------------------------------------------------------------------ stream figures

TEST_F(InputStreamTest, FrameCountAndLengthUseTheRealFrameDuration) {
    {
        // 10000 frames of 418 bytes (128 kbit/s, 44.1 kHz, all padded): 1152 samples each.
        FrameParams params{3, 3, 9, 0, 1, 1, 0, false};
        Bytes frame = fixture::Frame(params);
        ASSERT_EQ(frame.size(), 418u);
        Bytes bytes;
        bytes.reserve(4180000);
        for (int i = 0; i < 10000; ++i) fixture::Append(bytes, frame);
        auto s = Open(bytes);
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(FrameCount(*s), 10000u);
        EXPECT_EQ(LengthMs(*s), 261224u);  // 10000 x 1152 / 44.1
        EXPECT_EQ(LengthMs(*s), 261224u);
    }
    const struct {
        const char *name;
        FrameParams params;
        uint32_t samples;
    } cases[] = {
        {"Layer I, 384 samples", {3, 1, 12, 1, 0, 0, 0, false}, 384},
        {"Layer II at 24 kHz, 1152 samples", {2, 2, 12, 1, 0, 0, 0, false}, 1152},
        {"MPEG-2 Layer III, 576 samples", {2, 3, 12, 1, 0, 0, 0, false}, 576},
        {"MPEG-2.5 Layer III at 8 kHz", {0, 3, 2, 2, 0, 3, 0, false}, 576},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open(fixture::Stream(c.params, 100));
        ASSERT_TRUE(Read(*s, h));
        const uint32_t frames = FrameCount(*s);
        const uint32_t rate = uint32_t(fixture::Rate(c.params));
        EXPECT_EQ(frames, 100u);  // every frame of the file, counted
        EXPECT_EQ(LengthMs(*s), uint32_t(uint64_t(frames) * c.samples * 1000 / rate));
        frameCounter = 50;
        EXPECT_EQ(PositionMs(*s), uint32_t(50ull * c.samples * 1000 / rate));
    }
}

// ------------------------------------------------------------------ seeking

TEST_F(InputStreamTest, SeekLandsOnTheFrameItReports) {
    // 44.1 kHz Layer II with padding on every third frame: frame lengths differ, so
    // only counting each frame's own length finds the frame that holds the time.
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    const int frames = 400;
    auto s = Open(fixture::Stream(params, frames, 3, true));
    ASSERT_TRUE(Read(*s, h));
    s->reader.RestartAtFirstFrame(s->bits);
    const double msPerFrame = 1152 * 1000.0 / 44100;
    for (uint32_t target : {10u, 333u, 5u, 398u, 200u}) {
        SCOPED_TRACE(target);
        const uint32_t ms = uint32_t(target * msPerFrame + 3);
        ASSERT_TRUE(Seek(*s, ms));
        EXPECT_EQ(Marker(*s), target);                    // the frame read by the seek
        EXPECT_EQ(frameCounter, target + 1);  // position: after that frame
        EXPECT_EQ(PositionMs(*s), uint32_t((target + 1) * 1152ull * 1000 / 44100));
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(Marker(*s), target + 1);                // playback goes on from there
        ++frameCounter;
    }
}

TEST_F(InputStreamTest, SeekRefusalsChangeNothing) {
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    auto s = Open(fixture::Stream(params, 50, 0, true));
    ASSERT_TRUE(Read(*s, h));
    ASSERT_TRUE(Read(*s, h));
    frameCounter = 2;
    const uint32_t count = FrameCount(*s);
    for (uint32_t ms : {0u, 10u, 26u, uint32_t(count * 1152ull * 1000 / 44100 + 1), 4000000000u}) {
        SCOPED_TRACE(ms);
        EXPECT_FALSE(Seek(*s, ms));
        EXPECT_EQ(frameCounter, 2u);
    }
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(Marker(*s), 2u);
}

TEST_F(InputStreamTest, SeekPastTheLastFrameIsRefused) {
    // Bytes after the last frame do not count as frames: a target beyond the 20 frames
    // is refused and the reader stays where it was.
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    Bytes bytes = fixture::Stream(params, 20, 0, true);
    fixture::Append(bytes, Bytes(20 * 627, 0));
    auto s = Open(bytes);
    ASSERT_TRUE(Read(*s, h));
    EXPECT_EQ(FrameCount(*s), 20u);
    EXPECT_FALSE(Seek(*s, 30 * 26 + 5));
    EXPECT_FALSE(Seek(*s, 20 * 27));
    ASSERT_TRUE(Seek(*s, 19 * 27));
    EXPECT_EQ(Marker(*s), 19u);
    EXPECT_FALSE(Read(*s, h));
    EXPECT_TRUE(s->reader.AtEndOfFile());
}

// ------------------------------------------------------------------ bit reader

TEST(BitReaderTest, Windows) {
    BitReader s;
    uint8_t bytes[8] = {0b10110011, 0b01010101, 0b11110000, 0b00001111, 0xAB, 0xCD, 0, 0};

    s.PointAt(bytes);
    s.bitOffset = 3;
    EXPECT_EQ(s.ReadBits(0), 0u);
    EXPECT_EQ(s.bytePointer, bytes);
    EXPECT_EQ(s.bitOffset, 3);
    EXPECT_EQ(s.ReadBitsShort(0), 0u);
    EXPECT_EQ(s.bytePointer, bytes);

    // Offset 7, 17 bits: the last bit of byte 0 and all of bytes 1 and 2.
    s.bitOffset = 7;
    EXPECT_EQ(s.ReadBits(17), 0b1'01010101'11110000u);
    EXPECT_EQ(s.bytePointer, bytes + 3);
    EXPECT_EQ(s.bitOffset, 0);

    // A CRC word: 16 bits at offset 0 skip exactly two bytes.
    s.PointAt(bytes);
    EXPECT_EQ(s.ReadBits(16), 0xB355u);
    EXPECT_EQ(s.bytePointer, bytes + 2);
    EXPECT_EQ(s.bitOffset, 0);

    s.PointAt(bytes);
    EXPECT_EQ(s.ReadBit(), 1u);
    EXPECT_EQ(s.ReadBit(), 0u);
    EXPECT_EQ(s.ReadBitsShort(9), 0b110011010u);
    EXPECT_EQ(s.bytePointer, bytes + 1);
    EXPECT_EQ(s.bitOffset, 3);
    EXPECT_EQ(s.PeekBits(5), 0b10101u);
    EXPECT_EQ(s.ReadBits(5), 0b10101u);
    EXPECT_EQ(s.BitsSince(bytes), 16);
}

TEST_F(InputStreamTest, RestoreReservoirPutsThePreviousTailBeforeTheMainData) {
    FrameParams params{3, 3, 9, 0, 0, 3, 0, false};  // one channel: 17 bytes of side information
    Bytes bytes = fixture::Frame(params);
    for (size_t i = 4; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    fixture::Append(bytes, fixture::Frame(params));
    auto s = Open(bytes);
    ASSERT_TRUE(Read(*s, h));
    const Bytes first(s->bits.currentFrame, s->bits.currentFrame + s->bits.dataLength);
    ASSERT_TRUE(Read(*s, h));
    ASSERT_EQ(s->bits.sideInfoLength, 17u);

    s->bits.RestoreReservoir(0);
    EXPECT_EQ(s->bits.bytePointer, s->bits.currentFrame + 17);
    EXPECT_EQ(s->bits.bitOffset, 0);

    s->bits.RestoreReservoir(300);
    EXPECT_EQ(s->bits.bytePointer, s->bits.currentFrame + 17 - 300);
    EXPECT_GE(s->bits.bytePointer, s->bits.AreaBegin());
    EXPECT_TRUE(std::equal(first.end() - 300, first.end(), s->bits.bytePointer));
}

// ------------------------------------------------------------------ the tag

TEST_F(InputStreamTest, Id3v1Tag) {
    const FrameParams params{3, 2, 10, 0, 0, 0, 0, false};
    Bytes bytes = fixture::Stream(params, 3);
    fixture::Append(bytes, fixture::Id3v1("ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "Artist", "Album",
                                          "1999", "A comment"));
    auto s = Open(bytes);
    const uint8_t *tag = s->GetTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(tag + 3), "ABCDEFGHIJKLMNOPQRSTUVWXYZabc");
    EXPECT_STREQ(reinterpret_cast<const char *>(tag + 33), "Artist");
    EXPECT_STREQ(reinterpret_cast<const char *>(tag + 63), "Album");
    EXPECT_STREQ(reinterpret_cast<const char *>(tag + 93), "1999");
    EXPECT_STREQ(reinterpret_cast<const char *>(tag + 97), "");  // the year's terminator
    EXPECT_EQ(tag[127], 0);                                      // genre is not read
    EXPECT_TRUE(s->TagAreaRead());

    s = Open(fixture::Stream(params, 3));
    EXPECT_EQ(s->GetTag(), nullptr);
    EXPECT_TRUE(s->TagAreaRead());

    s = Open(Bytes(100, 0));  // too short for a tag area
    EXPECT_EQ(s->GetTag(), nullptr);
    EXPECT_FALSE(s->TagAreaRead());
}

TEST_F(InputStreamTest, FilesThatCannotBeRead) {
    platform::FileError error = platform::FileError::None;
    auto missing = InputStream::OpenFile("/nonexistent/taramil/file.mp3", error);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(error, platform::FileError::NotFound);
    EXPECT_FALSE(missing->IsOpen());
    EXPECT_FALSE(missing->TagAreaRead());
    EXPECT_EQ(missing->ReadFrame(h), ReadResult::kNoFrame);
    EXPECT_TRUE(missing->reader.AtEndOfFile());

    const std::string dir = m_dir.Path("");
    auto directory = InputStream::OpenFile(dir.c_str(), error);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(error, platform::FileError::NotRegular);
    EXPECT_FALSE(directory->IsOpen());
    EXPECT_EQ(directory->ReadFrame(h), ReadResult::kNoFrame);

    // The same stream from a file and from memory reads the same frames.
    const Bytes bytes = fixture::Stream({3, 2, 10, 0, 0, 0, 0, false}, 5, 2, true);
    auto file = OpenAsFile(bytes);
    ASSERT_TRUE(file->IsOpen());
    EXPECT_EQ(ReadAll(*file), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

}  // namespace
