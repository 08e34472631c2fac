// Where the audio data of a file lies and what counts as a frame: ID3v2 tags in front,
// ID3v1, APEv2 and appended ID3v2 tags at the end, junk before the first frame, the
// confirmation of the first header, Xing/Info/VBRI frames, the index of frame offsets
// and the reservoir a seek leaves for the frame played next.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "input/frame_header.h"
#include "input/input_stream.h"
#include "mpeg_fixture.h"
#include "stream_fixture.h"

using namespace taramil;
using fixture::Bytes;
using fixture::FrameParams;

namespace {

// Layer III, MPEG-1, 44.1 kHz, 128 kbit/s, joint stereo: 417 or 418 bytes a frame.
const FrameParams kL3{3, 3, 9, 0, 0, 1, 0, false};

class AudioDataTest : public fixture::StreamTest {
protected:
    static std::vector<uint32_t> Count(uint32_t n) {
        std::vector<uint32_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = i;
        return v;
    }
};

// ------------------------------------------------------------------ in front

TEST_F(AudioDataTest, TagsAndJunkInFrontAreSkipped) {
    const uint32_t falseHeader = fixture::HeaderWord(kL3);
    const Bytes picture100k = fixture::PictureLike(100 * 1024, falseHeader, 1);
    const Bytes picture1m = fixture::PictureLike(1024 * 1024, falseHeader, 2);
    Bytes notATag = {'I', 'D', '3', 3, 0, 0, 0x00, 0x80, 0x00, 0x10};  // a size digit > 127
    fixture::Append(notATag, fixture::RandomBytes(200, 3));
    Bytes unsynchronised = fixture::RandomBytes(5000, 4);
    for (size_t i = 0; i + 1 < unsynchronised.size(); ++i)
        if (unsynchronised[i] == 0xFF) unsynchronised[++i] = 0;  // no sync inside the tag
    const struct {
        const char *name;
        Bytes front;
    } cases[] = {
        {"nothing", {}},
        {"ID3v2.3, 100 KB picture", fixture::Id3v2(picture100k, 3)},
        {"ID3v2.4 with footer, 1 MB picture", fixture::Id3v2(picture1m, 4, 0x10)},
        {"ID3v2.4 unsynchronised, with footer", fixture::Id3v2(unsynchronised, 4, 0x90)},
        {"ID3v2.3 with bit 4 set (no footer in 2.3)", fixture::Id3v2(picture100k, 3, 0x10)},
        {"two ID3v2 tags", [&] {
             Bytes two = fixture::Id3v2(picture100k, 3);
             fixture::Append(two, fixture::Id3v2(fixture::RandomBytes(777, 5), 4, 0x10));
             return two;
         }()},
        {"ID3v2 tag, then 3000 bytes of junk with false headers",
         [&] {
             Bytes t = fixture::Id3v2(picture100k, 3);
             fixture::Append(t, fixture::PictureLike(3000, falseHeader, 6));
             return t;
         }()},
        {"20 KB of junk with false headers", fixture::PictureLike(20000, falseHeader, 7)},
        {"3000 empty ID3v2 tags", [] {
             Bytes chain;
             for (int i = 0; i < 3000; ++i) fixture::Append(chain, fixture::Id3v2({}, 3));
             return chain;
         }()},
        {"300 ID3v2 tags from empty to 90 KB", [] {
             // Small ones close together, and large ones far apart, in every order.
             Bytes chain;
             for (uint32_t i = 0; i < 300; ++i) {
                 const size_t size = (i * 7919u) % 11 < 6 ? (i * 37u) % 3000 : (i * 7919u) % 92000;
                 fixture::Append(chain, fixture::Id3v2(Bytes(size, uint8_t(i)), 3 + int(i % 2),
                                                      i % 5 == 0 ? 0x10 : 0));
             }
             return chain;
         }()},
        {"\"ID3\" that is not a tag", notATag},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.front;
        fixture::Append(bytes, fixture::Stream(kL3, 12, 3, true));
        auto s = Open(bytes);
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(s->reader.FirstFrameOffset(), c.front.size());
        EXPECT_EQ(Marker(*s), 0u);
        EXPECT_EQ(FrameCount(*s), 12u);
        EXPECT_EQ(streamErrors, 0);
        s->reader.RestartAtFirstFrame(s->bits);
        EXPECT_EQ(ReadAll(*s), Count(12));
    }
}

// A file cut short while it is read (to part of it, or to nothing) ends at its new end:
// the frames still buffered from before the cut are not delivered, the reader is at the
// end of the file and says that its source failed it.
TEST_F(AudioDataTest, AFileCutShortWhileReadEndsAtItsNewEnd) {
    const Bytes bytes = fixture::Stream(kL3, 300, 0, true);  // 417 bytes a frame
    const uint64_t frameBytes = 417;
    for (const uint32_t keep : {20u, 0u}) {
        SCOPED_TRACE(keep);
        auto s = OpenAsFile(bytes);
        for (uint32_t i = 0; i < 10; ++i) {
            ASSERT_TRUE(Read(*s, h));
            EXPECT_EQ(Marker(*s), i);
        }
        EXPECT_FALSE(s->reader.SourceFailed());
        std::filesystem::resize_file(m_path, keep * frameBytes);
        // The reader looks at the file's size again within 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::vector<uint32_t> rest;
        for (uint32_t i = 10; i < keep; ++i) rest.push_back(i);
        EXPECT_EQ(ReadAll(*s), rest);
        EXPECT_TRUE(s->reader.AtEndOfFile());
        EXPECT_TRUE(s->reader.SourceFailed());
        EXPECT_EQ(s->ReadFrame(h), ReadResult::kNoFrame);
        EXPECT_TRUE(s->reader.AtEndOfFile());
        // From the start again, the frames still in the file are read, and no more.
        s->reader.Rewind();
        EXPECT_FALSE(s->reader.SourceFailed());
        EXPECT_EQ(ReadAll(*s).size(), keep);
        EXPECT_TRUE(s->reader.SourceFailed());
    }
}

TEST_F(AudioDataTest, ATagThatEndsPastTheFileLeavesNoStream) {
    Bytes bytes = fixture::Id3v2(Bytes(5000, 0), 3);
    bytes.resize(3000);
    fixture::Append(bytes, fixture::Stream(kL3, 3));
    auto s = Open(bytes);
    EXPECT_FALSE(Read(*s, h));
    EXPECT_GT(streamErrors, 0);
    EXPECT_FALSE(s->reader.Info().valid);
}

// ------------------------------------------------------------------ at the end

TEST_F(AudioDataTest, TagsAtTheEndAreNotAudio) {
    const Bytes v1 = fixture::Id3v1("The title", "The artist");
    const Bytes apeWithHeader = fixture::ApeTag(true);
    const Bytes apeAlone = fixture::ApeTag(false);
    const Bytes appended = fixture::Id3v2(fixture::RandomBytes(600, 9), 4, 0x10);
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes &p : parts) fixture::Append(out, p);
        return out;
    };
    const struct {
        const char *name;
        Bytes tail;
        bool id3v1;
    } cases[] = {
        {"ID3v1", v1, true},
        {"APEv2 with header", apeWithHeader, false},
        {"APEv2 without header", apeAlone, false},
        {"APEv2, then ID3v1", join({apeWithHeader, v1}), true},
        {"ID3v1, then APEv2", join({v1, apeAlone}), true},
        {"appended ID3v2 with footer", appended, false},
        {"APEv2, ID3v1, appended ID3v2", join({apeAlone, v1, appended}), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last frame is cut 100 bytes short: its missing bytes are zeros, not tag bytes.
        Bytes audio = fixture::Stream(kL3, 8, 3, true);
        for (size_t i = audio.size() - 300; i < audio.size(); ++i) audio[i] = 0x55;
        audio.resize(audio.size() - 100);
        Bytes bytes = audio;
        fixture::Append(bytes, c.tail);
        auto s = Open(bytes);
        EXPECT_EQ(s->reader.AudioEnd(), audio.size());
        EXPECT_EQ(ReadAll(*s), Count(8));
        EXPECT_EQ(s->bits.currentFrame[s->bits.dataLength - 101], 0x55);
        for (uint32_t i = s->bits.dataLength - 100; i < s->bits.dataLength; ++i) ASSERT_EQ(s->bits.currentFrame[i], 0);
        EXPECT_EQ(FrameCount(*s), 8u);
        const uint8_t *tag = s->GetTag();
        if (c.id3v1) {
            ASSERT_NE(tag, nullptr);
            EXPECT_STREQ(reinterpret_cast<const char *>(tag + 3), "The title");
            EXPECT_STREQ(reinterpret_cast<const char *>(tag + 33), "The artist");
        } else {
            EXPECT_EQ(tag, nullptr);
        }
        EXPECT_EQ(streamErrors, 0);
    }
}

// ------------------------------------------------------------------ the first header

TEST_F(AudioDataTest, TheFirstHeaderMustBeConfirmedByTheFramesAfterIt) {
    const Bytes frame = fixture::Frame(kL3, 0);
    const Bytes junk = fixture::PictureLike(3000, fixture::HeaderWord(kL3), 11);
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes &p : parts) fixture::Append(out, p);
        return out;
    };
    const Bytes cut(frame.begin(), frame.end() - 50);
    const struct {
        const char *name;
        Bytes bytes;
        int frames;  // -1: no stream
    } cases[] = {
        {"one frame, nothing after it", frame, 1},
        {"one frame, cut short", cut, 1},
        {"one frame, then less than a frame of junk", join({frame, Bytes(300, 0x5A)}), 1},
        {"one frame, then more than a frame of junk", join({frame, Bytes(3000, 0x5A)}), -1},
        {"junk, then one frame up to the end", join({junk, frame}), 1},
        {"junk, then one frame and junk", join({junk, frame, Bytes(200, 0)}), -1},
        {"junk, then two frames", join({junk, fixture::Stream(kL3, 2, 0, true)}), 2},
        {"junk only", junk, -1},
        {"1 MB of random bytes", fixture::RandomBytes(1 << 20, 12), -1},
        {"4000 bytes of 0xFF", Bytes(4000, 0xFF), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Open(c.bytes);
        const auto read = ReadAll(*s);
        if (c.frames < 0) {
            EXPECT_TRUE(read.empty());
            EXPECT_GT(streamErrors, 0);
            EXPECT_FALSE(s->reader.Info().valid);
        } else {
            EXPECT_EQ(read.size(), size_t(c.frames));
            EXPECT_EQ(FrameCount(*s), uint32_t(c.frames));
            EXPECT_EQ(streamErrors, 0);
        }
    }
}

TEST_F(AudioDataTest, UncompressedWaveFilesAreNoStream) {
    // A RIFF/WAVE header is still passed over when it announces MPEG data; PCM is refused.
    for (const uint16_t format : {uint16_t(0x55), uint16_t(1)}) {
        SCOPED_TRACE(format);
        Bytes riff(72, 0);
        std::memcpy(riff.data(), "RIFF", 4);
        std::memcpy(riff.data() + 8, "WAVEfmt ", 8);
        riff[20] = uint8_t(format);
        fixture::Append(riff, fixture::Stream(kL3, 4, 0, true));
        auto s = Open(riff);
        EXPECT_EQ(ReadAll(*s).size(), format == 1 ? 0u : 4u);
    }
}

// ------------------------------------------------------------------ Xing, Info, VBRI

TEST_F(AudioDataTest, XingInfoAndVbriFramesAreReadAndNotPlayed) {
    const uint32_t frames = 30;
    const Bytes audio = fixture::Stream(kL3, int(frames), 3, true);
    FrameParams big = kL3;
    big.bitrateIndex = 11;
    FrameParams lsf{0, 3, 4, 0, 0, 1, 0, false};  // MPEG-2.5, 11025 Hz, 32 kbit/s
    fixture::VbrFields fields;
    fields.frames = frames;
    fields.bytes = uint32_t(audio.size()) + 418;
    fields.delay = 576;
    fields.padding = 1234;
    fixture::VbrFields noCount = fields;
    noCount.withFrames = false;
    fixture::VbrFields wrongCount = fields;
    wrongCount.frames = 25;
    fixture::VbrFields absurdCount = fields;
    absurdCount.frames = 0xFFFFFFF0u;
    const struct {
        const char *name;
        FrameParams stream;
        Bytes header;
        VbrHeader::Kind kind;
        uint32_t count;  // from the header; 0: counted from the frames
        int delay;
    } cases[] = {
        {"Xing with LAME tag", kL3, fixture::XingFrame(kL3, fields), VbrHeader::kXing, frames, 576},
        {"Info", kL3, fixture::XingFrame(kL3, noCount, "Info"), VbrHeader::kInfo, 0, 576},
        {"Xing in a 192 kbit/s frame, count too low", kL3, fixture::XingFrame(big, wrongCount),
         VbrHeader::kXing, 25, 576},
        {"VBRI", kL3, fixture::VbriFrame(kL3, fields), VbrHeader::kVbri, frames, -1},
        {"Xing with more frames than the file can hold", kL3, fixture::XingFrame(kL3, absurdCount),
         VbrHeader::kXing, 0, 576},
        {"Xing in an MPEG-2.5 frame", lsf, fixture::XingFrame(lsf, fields), VbrHeader::kXing, frames,
         576},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = fixture::Id3v2(fixture::RandomBytes(1000, 21), 3);
        fixture::Append(bytes, c.header);
        fixture::Append(bytes, fixture::Stream(c.stream, int(frames), 3, true));
        auto s = Open(bytes);
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(Marker(*s), 0u);  // the first audio frame, not the header frame
        EXPECT_EQ(s->reader.Vbr().kind, c.kind);
        EXPECT_EQ(s->reader.Vbr().encoderDelay, c.delay);
        EXPECT_EQ(s->reader.Vbr().encoderPadding, c.delay < 0 ? -1 : 1234);
        EXPECT_EQ(s->reader.FirstFrameOffset(), 1010 + c.header.size());
        // A believed header count stands until the frames themselves are counted.
        EXPECT_EQ(FrameCount(*s), c.count ? c.count : frames);
        EXPECT_EQ(s->reader.FrameIndexBuilt(), c.count == 0);
        s->reader.RestartAtFirstFrame(s->bits);
        EXPECT_EQ(ReadAll(*s), Count(frames));
        s->reader.RestartAtFirstFrame(s->bits);
        frameCounter = 0;
        const double frameMs = fixture::SamplesPerFrame(c.stream) * 1000.0 / fixture::Rate(c.stream);
        ASSERT_TRUE(Seek(*s, uint32_t(20 * frameMs + 1)));
        EXPECT_EQ(Marker(*s), 20u);
        EXPECT_EQ(FrameCount(*s), frames);
    }
}

// With a CRC word after the header, LAME writes its Info or Xing header at the end of the
// side information as if there were no CRC word (2 bytes early); other encoders count the
// CRC word. Either way the frame is the header frame, not a frame of sound.
TEST_F(AudioDataTest, XingOrInfoInCrcFramesAtEitherPlace) {
    const uint32_t frames = 40;
    FrameParams crc = kL3;
    crc.crc = true;
    fixture::VbrFields fields;
    fields.frames = frames;
    fields.bytes = uint32_t(frames * 418);
    fields.delay = 576;
    fields.padding = 1105;
    // Written without a CRC word, then marked as having one: the place LAME uses.
    FrameParams plain = kL3;
    Bytes lamePlace = fixture::XingFrame(plain, fields, "Info");
    lamePlace[1] &= 0xFE;
    const struct {
        const char *name;
        Bytes header;
        VbrHeader::Kind kind;
    } cases[] = {
        {"Info where LAME puts it", lamePlace, VbrHeader::kInfo},
        {"Xing after the CRC word", fixture::XingFrame(crc, fields, "Xing"), VbrHeader::kXing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.header;
        fixture::Append(bytes, fixture::Stream(crc, int(frames), 3, true));
        auto s = Open(bytes);
        ASSERT_TRUE(Read(*s, h));
        EXPECT_EQ(h.hasCrc, 1);
        EXPECT_EQ(Marker(*s, 2), 0u);  // the first frame of sound, after the CRC word
        EXPECT_EQ(s->reader.Vbr().kind, c.kind);
        EXPECT_EQ(s->reader.Vbr().encoderDelay, 576);
        EXPECT_EQ(s->reader.Vbr().encoderPadding, 1105);
        EXPECT_EQ(s->reader.FirstFrameOffset(), c.header.size());
        // The exact length: the header's count, and the frames counted agree.
        EXPECT_EQ(FrameCount(*s), frames);
        EXPECT_EQ(LengthMs(*s), uint32_t(uint64_t(frames) * 1152 * 1000 / 44100));
        uint32_t read = 1;
        while (Read(*s, h)) ++read;
        EXPECT_EQ(read, frames);
    }
}

// ------------------------------------------------------------------ the index

TEST_F(AudioDataTest, TheIndexHoldsTheFramesTheReaderDelivers) {
    // Variable bitrate, junk with false headers between frames, a header of another
    // layer, a last frame cut short and a lone header at the end.
    Bytes bytes;
    std::vector<uint64_t> offsets;
    const int indices[] = {9, 1, 14, 5, 11, 3, 9, 10};
    for (int i = 0; i < 40; ++i) {
        FrameParams f = kL3;
        f.bitrateIndex = indices[i % 8];
        f.padding = (i / 8) % 2;
        if (i == 3 || i == 10 || i == 24 || i == 38)
            fixture::Append(bytes, fixture::PictureLike(500, fixture::HeaderWord(f), uint32_t(i)));
        if (i == 7 || i == 18 || i == 29) {
            FrameParams layer2 = f;
            layer2.layer = 2;
            fixture::Append(bytes, fixture::Frame(layer2));
        }
        offsets.push_back(bytes.size());
        fixture::Append(bytes, fixture::Frame(f, i));
    }
    bytes.resize(bytes.size() - 30);
    const Bytes lone = fixture::Frame(kL3);
    fixture::Append(bytes, Bytes(lone.begin(), lone.begin() + 4));
    auto s = Open(bytes);
    EXPECT_EQ(ReadAll(*s), Count(40));
    Index(*s);
    ASSERT_TRUE(s->reader.FrameIndexBuilt());
    const auto &index = s->reader.FrameOffsets();
    ASSERT_EQ(index.size(), 40u);
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(index[i], offsets[i]) << i;

    // Seeking lands on each indexed frame.
    for (uint32_t target : {39u, 1u, 17u, 30u}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(Seek(*s, uint32_t(target * 1152 * 1000 / 44100 + 1)));
        EXPECT_EQ(Marker(*s), target);
        EXPECT_EQ(frameCounter, target + 1);
    }
}

// A source of `zeros` zero bytes followed by `tail`; the zeros cost nothing to keep.
class ZerosThen final : public taramil::ByteSource {
public:
    ZerosThen(uint64_t zeros, Bytes tail) : m_zeros(zeros), m_tail(std::move(tail)) {}
    uint64_t Size() const override { return m_zeros + m_tail.size(); }
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override {
        if (offset >= Size()) return 0;
        count = uint32_t(std::min<uint64_t>(count, Size() - offset));
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = offset + i;
            to[i] = at < m_zeros ? 0 : m_tail[at - m_zeros];
        }
        return count;
    }

private:
    uint64_t m_zeros;
    Bytes m_tail;
};

// Audio data that begins past the first 4 GB of its source: the index keeps the frames'
// offsets whole, so a seek lands on the frame asked for.
TEST_F(AudioDataTest, TheIndexReachesFramesPastFourGigabytes) {
    constexpr uint64_t kStart = (4ull << 30) + 1000;
    Bytes frames;
    for (int i = 0; i < 30; ++i) fixture::Append(frames, fixture::Frame(kL3, i));
    const uint64_t frameBytes = fixture::Frame(kL3).size();
    const ZerosThen source(kStart, frames);
    taramil::TagLayout layout = taramil::ReadTagLayout(source);
    layout.audioStart = kStart;  // as behind data the reader is told to pass
    taramil::FrameReader reader(&source, layout);
    taramil::BitReader bits;
    auto marker = [&] {
        const uint8_t *p = bits.currentFrame;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    ASSERT_EQ(reader.ReadFrame(h, bits), taramil::ReadResult::kFrame);
    EXPECT_EQ(marker(), 0u);
    ASSERT_TRUE(reader.IndexFrames(std::chrono::minutes(1)));
    const auto &index = reader.FrameOffsets();
    ASSERT_EQ(index.size(), 30u);
    EXPECT_EQ(index[0], kStart);
    EXPECT_EQ(index[29], kStart + 29 * frameBytes);
    for (uint32_t target : {25u, 3u, 10u}) {
        SCOPED_TRACE(target);
        uint32_t counter = 0;
        ASSERT_TRUE(reader.SeekMs(h, bits, uint32_t(target * 1152 * 1000 / 44100 + 1), counter));
        EXPECT_EQ(marker(), target);
    }
}

// Frames, a gap of zeros, frames. Reads from past `gateAt` on by any thread but the one
// that made the source wait until the gate is opened: the index walked on a thread of its
// own is held up there, as by a slow disk, while the reader's own reads go on.
class GatedForOthers final : public taramil::ByteSource {
public:
    GatedForOthers(Bytes front, uint64_t gap, Bytes back, uint64_t gateAt)
        : m_front(std::move(front)), m_gap(gap), m_back(std::move(back)), m_gateAt(gateAt) {}
    uint64_t Size() const override { return m_front.size() + m_gap + m_back.size(); }
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override {
        if (offset + count > m_gateAt && std::this_thread::get_id() != m_owner)
            while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (offset >= Size()) return 0;
        count = uint32_t(std::min<uint64_t>(count, Size() - offset));
        const uint64_t gapEnd = m_front.size() + m_gap;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = offset + i;
            to[i] = at < m_front.size() ? m_front[at] : at < gapEnd ? 0 : m_back[at - gapEnd];
        }
        return count;
    }
    mutable std::atomic<bool> open{false};

private:
    Bytes m_front;
    uint64_t m_gap;
    Bytes m_back;
    uint64_t m_gateAt;
    std::thread::id m_owner = std::this_thread::get_id();
};

// While the index is held up in a long stretch without frames: a seek into the frames it
// has counted lands exactly; a seek whose estimated place is in the stretch (no frame
// near it) is refused as one to try again, changing nothing; a seek past the stretch
// lands by estimate at once, its frame number taken from the estimate (which counts the
// stretch as frames) and put right by the index when it gets there. Then the length is
// exact and every seek lands exactly.
TEST_F(AudioDataTest, ASeekPastTheIndexBeingBuiltLandsByEstimateAndIsPutRight) {
    constexpr int kFront = 1000, kBack = 500;
    constexpr uint64_t kGapFrames = 20000;  // the gap is as long as this many frames
    Bytes front, back;
    for (int i = 0; i < kFront; ++i) fixture::Append(front, fixture::Frame(kL3, i));
    for (int i = kFront; i < kFront + kBack; ++i) fixture::Append(back, fixture::Frame(kL3, i));
    const uint64_t frameBytes = fixture::Frame(kL3).size();
    const uint64_t gateAt = front.size() + (1u << 20);
    GatedForOthers source(front, kGapFrames * frameBytes, back, gateAt);
    const taramil::TagLayout layout = taramil::ReadTagLayout(source);
    taramil::FrameReader reader(&source, layout);
    taramil::BitReader bits;
    const auto marker = [&] {
        const uint8_t *p = bits.currentFrame;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const auto ms = [](uint64_t frame) { return uint32_t(frame * 1152 * 1000 / 44100 + 1); };
    using Refusal = taramil::FrameReader::SeekRefusal;
    ASSERT_EQ(reader.ReadFrame(h, bits), taramil::ReadResult::kFrame);
    // The index is walked on a thread of the test's own, as the engine does.
    ASSERT_TRUE(reader.ClaimIndex());
    std::atomic<int> corrections{0};
    reader.SetFrameNumberCorrected([&] { ++corrections; });
    std::thread walker([&] { reader.WalkIndex(); });
    // The gate is opened and the walk ended before the reader goes, however the test ends.
    struct Finish {
        GatedForOthers &s;
        std::thread &t;
        ~Finish() {
            s.open = true;
            t.join();
        }
    } finish{source, walker};
    EXPECT_FALSE(reader.IndexFrames(std::chrono::milliseconds(0)));
    // The walk finds the frames in front of the gap (however slow the machine), then
    // waits at the gate.
    for (int waits = 0; waits < 10000 && reader.IndexProgress().frames < uint64_t(kFront); ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(reader.IndexProgress().frames, uint64_t(kFront));
    uint32_t counter = 0;
    ASSERT_TRUE(reader.SeekMs(h, bits, ms(700), counter));
    EXPECT_EQ(marker(), 700u);
    EXPECT_EQ(counter, 701u);
    EXPECT_EQ(reader.SeekRefused(), Refusal::kNone);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(reader.SeekMs(h, bits, ms(1200), counter));
    EXPECT_EQ(reader.SeekRefused(), Refusal::kIndexPending);
    EXPECT_EQ(counter, 701u);
    ASSERT_EQ(reader.ReadFrame(h, bits), taramil::ReadResult::kFrame);
    EXPECT_EQ(marker(), 701u);  // still where it was

    const uint64_t target = kFront + kGapFrames + 100;
    ASSERT_TRUE(reader.SeekMs(h, bits, ms(target), counter));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // a hang
    EXPECT_EQ(reader.SeekRefused(), Refusal::kNone);
    EXPECT_EQ(marker(), uint32_t(kFront + 100));
    EXPECT_EQ(counter, uint32_t(target + 1));
    EXPECT_EQ(reader.TakeFrameNumberCorrection(), 0);  // not known yet
    EXPECT_FALSE(reader.FrameIndexBuilt());
    EXPECT_GE(reader.FrameCount(reader.Info()), uint32_t(kFront));

    source.open = true;
    ASSERT_TRUE(reader.IndexFrames(std::chrono::minutes(1)));
    EXPECT_EQ(corrections.load(), 1);
    const int64_t correction = reader.TakeFrameNumberCorrection();
    EXPECT_EQ(correction, -int64_t(kGapFrames));
    EXPECT_EQ(int64_t(counter) + correction, int64_t(marker()) + 1);
    EXPECT_EQ(reader.TakeFrameNumberCorrection(), 0);  // given once
    EXPECT_EQ(reader.FrameCount(reader.Info()), uint32_t(kFront + kBack));

    ASSERT_TRUE(reader.SeekMs(h, bits, ms(1200), counter));
    EXPECT_EQ(marker(), 1200u);
    EXPECT_EQ(counter, 1201u);
    ASSERT_EQ(reader.ReadFrame(h, bits), taramil::ReadResult::kFrame);
    EXPECT_EQ(marker(), 1201u);
    EXPECT_FALSE(reader.SeekMs(h, bits, ms(kFront + kBack), counter));
    EXPECT_EQ(reader.SeekRefused(), Refusal::kOutOfRange);
}

// A sparse file: frames, a hole of gigabytes, frames. The hole holds no frame and is not
// read: the length is estimated without it, the index passes it at once, and a seek
// lands behind it.
TEST_F(AudioDataTest, AHoleOfASparseFileIsPassedAtOnce) {
    constexpr int kFront = 600, kBack = 400;
    constexpr uint64_t kHole = 3ull << 30;
    Bytes front, back;
    for (int i = 0; i < kFront; ++i) fixture::Append(front, fixture::Frame(kL3, i));
    for (int i = kFront; i < kFront + kBack; ++i) fixture::Append(back, fixture::Frame(kL3, i));
    fixture::TempDir dir;
    const std::string path = dir.Path("hole.mp3");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(front.data()), std::streamsize(front.size()));
        out.seekp(std::streamoff(front.size() + kHole));
        out.write(reinterpret_cast<const char *>(back.data()), std::streamsize(back.size()));
    }
    platform::FileError error{};
    const auto source = taramil::FileByteSource::Open(path.c_str(), error);
    ASSERT_TRUE(source);
    if (source->NextHole(0) >= source->Size())
        GTEST_SKIP() << "the file system keeps no holes";
    const taramil::TagLayout layout = taramil::ReadTagLayout(*source);
    taramil::FrameReader reader(source.get(), layout);
    taramil::BitReader bits;
    ASSERT_EQ(reader.ReadFrame(h, bits), taramil::ReadResult::kFrame);
    // Before the index: within 2 % of the frames (padding makes the bitrate's estimate
    // differ a little).
    const double estimate = reader.FrameCount(reader.Info());
    EXPECT_NEAR(estimate, kFront + kBack, (kFront + kBack) * 0.02);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(reader.IndexFrames(std::chrono::minutes(1)));
    const double indexMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("index_ms", std::to_string(indexMs));
    EXPECT_EQ(reader.FrameCount(reader.Info()), uint32_t(kFront + kBack));
    uint32_t counter = 0;
    ASSERT_TRUE(reader.SeekMs(h, bits, uint32_t(uint64_t(kFront + 50) * 1152 * 1000 / 44100 + 1), counter));
    EXPECT_EQ(counter, uint32_t(kFront + 51));
    // Read on from the start: the frames after the hole follow the ones before it.
    reader.RestartAtFirstFrame(bits);
    uint32_t frames = 0;
    for (taramil::ReadResult r; (r = reader.ReadFrame(h, bits)) == taramil::ReadResult::kFrame;) ++frames;
    EXPECT_EQ(frames, uint32_t(kFront + kBack));
}

// Files of different rates joined into one: the stream goes on at the new rate (the
// header says so, and `changed` tells the playback thread to reopen its output), and
// the index counts the frames of both parts.
TEST_F(AudioDataTest, ARateChangeBetweenJoinedFilesContinuesTheStream) {
    FrameParams second = kL3;
    second.samplingBits = 2;  // 32 kHz
    Bytes bytes;
    for (int i = 0; i < 30; ++i) fixture::Append(bytes, fixture::Frame(kL3, i));
    for (int i = 30; i < 50; ++i) fixture::Append(bytes, fixture::Frame(second, i));
    // A lone frame of another rate between frames of the stream is junk, not a change.
    fixture::Append(bytes, fixture::Frame(kL3, 99));
    for (int i = 50; i < 60; ++i) fixture::Append(bytes, fixture::Frame(second, i));

    auto s = Open(bytes);
    std::vector<uint32_t> markers;
    std::vector<int> rates;
    for (int guard = 0; guard < 1000; ++guard) {
        const ReadResult r = s->ReadFrame(h);
        if (r == ReadResult::kFrame) {
            markers.push_back(Marker(*s));
            rates.push_back(h.samplingIndex);
            if (markers.size() == 31) {
                EXPECT_EQ(h.changed, 1);
            }
        } else if (IsEnd(r) || s->reader.AtEndOfFile()) {
            break;
        }
    }
    EXPECT_EQ(markers, Count(60));
    ASSERT_EQ(rates.size(), 60u);
    EXPECT_EQ(rates[29], 0);
    EXPECT_EQ(rates[30], 2);
    EXPECT_EQ(rates[59], 2);
    Index(*s);
    ASSERT_TRUE(s->reader.FrameIndexBuilt());
    EXPECT_EQ(s->reader.FrameOffsets().size(), 60u);

    // A seek back into the first part finds its rate again. (Milliseconds map to frames
    // through the rate of the frame read last, 32 kHz here.)
    ASSERT_TRUE(Seek(*s, uint32_t(10 * 1152 * 1000 / 32000 + 1)));
    EXPECT_EQ(Marker(*s), 10u);
    EXPECT_EQ(h.samplingIndex, 0);
}

// Back at the start (a stop, or the open's first read done again) and after a seek into
// the part before a rate change, the frames there belong to the stream again, however few
// they are: the reader must not take them for junk because the rate of the frame it read
// last differs.
TEST_F(AudioDataTest, FramesBeforeARateChangeAreFoundAgainByRewindAndSeek) {
    const FrameParams kL2{3, 2, 10, 0, 0, 0, 0, false};
    const struct {
        const char *name;
        FrameParams params;
        int firstPart;  // frames at 44.1 kHz before the change to 32 kHz
    } cases[] = {
        {"Layer II, two frames", kL2, 2},
        {"Layer II, five frames", kL2, 5},
        {"Layer III, two frames", kL3, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FrameParams second = c.params;
        second.samplingBits = 2;  // 32 kHz
        Bytes bytes;
        const uint32_t total = uint32_t(c.firstPart) + 10;
        for (uint32_t i = 0; i < total; ++i)
            fixture::Append(bytes, fixture::Frame(int(i) < c.firstPart ? c.params : second, i));

        auto s = Open(bytes);
        ASSERT_EQ(ReadAll(*s), Count(total));
        s->reader.Rewind();
        EXPECT_EQ(ReadAll(*s), Count(total)) << "after a rewind";
        s->reader.RestartAtFirstFrame(s->bits);
        EXPECT_EQ(ReadAll(*s), Count(total)) << "after a restart at the first frame";

        // The last frame before the change. (Milliseconds map to frames through the rate
        // of the frame read last, 32 kHz here.)
        Index(*s);
        const uint32_t target = uint32_t(c.firstPart - 1);
        ASSERT_TRUE(Seek(*s, target * 1152 * 1000 / 32000 + 1));
        EXPECT_EQ(Marker(*s), target);
        EXPECT_EQ(h.samplingIndex, 0);
        EXPECT_EQ(frameCounter, target + 1);
    }
}

// A seek into Layer III reads the frames before the target and restores their
// reservoirs: the frame played next finds the same main data as in a continuous read.
TEST_F(AudioDataTest, ASeekLeavesTheReservoirOfTheNextFrameIntact) {
    // 32 kbit/s mono frames (104 bytes: 83 bytes of main data each) whose main data
    // starts up to 400 bytes back; the main-data stream is numbered byte by byte.
    FrameParams f{3, 3, 1, 0, 0, 3, 0, false};
    const int frames = 60;
    Bytes bytes;
    uint32_t streamByte = 0;
    for (int i = 0; i < frames; ++i) {
        Bytes frame = fixture::Frame(f);
        const int mainDataBegin = i == 0 ? 0 : (i * 37) % 400;
        frame[4] = uint8_t(mainDataBegin >> 1);
        frame[5] = uint8_t((mainDataBegin & 1) << 7);
        for (size_t j = 4 + 17; j < frame.size(); ++j) frame[j] = uint8_t(streamByte++ * 7 + 3);
        fixture::Append(bytes, frame);
    }
    auto s = Open(bytes);
    // What each frame's reservoir holds when every frame is read and restored in turn.
    std::vector<Bytes> expected;
    while (s->ReadFrame(h) == ReadResult::kFrame) {
        const int n = (s->bits.currentFrame[0] << 1) | (s->bits.currentFrame[1] >> 7);
        s->bits.RestoreReservoir(n);
        expected.emplace_back(s->bits.bytePointer, s->bits.bytePointer + n);
    }
    ASSERT_EQ(expected.size(), size_t(frames));
    for (uint32_t target : {40u, 10u, 55u, 5u}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(Seek(*s, uint32_t(target * 1152 * 1000 / 44100 + 1)));
        ASSERT_TRUE(Read(*s, h));
        const int n = (s->bits.currentFrame[0] << 1) | (s->bits.currentFrame[1] >> 7);
        s->bits.RestoreReservoir(n);
        EXPECT_EQ(Bytes(s->bits.bytePointer, s->bits.bytePointer + n), expected[target + 1]);
    }
}

}  // namespace
