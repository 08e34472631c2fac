// Fuzz target: the input side without decoding. The bytes are a file in memory: its tags
// (ID3v2 and RIFF in front; APEv2, ID3v1 and appended ID3v2 at the end), the search for
// the stream, frame after frame with resynchronisation, a Xing, Info or VBRI frame, the
// index of frame offsets, the length, and seeks to positions taken from the input, each
// followed by reading on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "fuzz_check.h"
#include "input/input_stream.h"

namespace {

using namespace taramil;

// FNV-1a: the input's own number, for the choices that must not take bytes of the file
// (every byte of it may be part of a tag or a frame).
uint32_t Hash(std::span<const uint8_t> bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// Reads up to `most` frames as a player does, reading past what is not a frame, until
// the end of the data. Every call moves on by at least one byte (a search that gives way
// to the interruption has gone through a buffer first), so more calls than bytes is a
// reader going round in circles.
uint32_t ReadOn(InputStream &in, FrameHeader &h, size_t size, uint32_t most) {
    uint32_t frames = 0;
    for (size_t calls = 0; frames < most; ++calls) {
        FUZZ_REQUIRE(calls <= size + 16);
        const ReadResult r = in.ReadFrame(h);
        if (r == ReadResult::kFrame) {
            ++frames;
            FUZZ_REQUIRE(h.layer >= 1 && h.layer <= 3);
            FUZZ_REQUIRE(h.samplingIndex >= 0 && h.samplingIndex <= 8);
            // 0 is free format: its frame length is measured, and fits a slot too.
            FUZZ_REQUIRE(h.bitrateIndex >= 0 && h.bitrateIndex <= 14);
            FUZZ_REQUIRE(in.bits.dataLength <= kFrameSlotSize);
            FUZZ_REQUIRE(h.channelCount == (h.mode == 3 ? 1 : 2));
        }
        if (IsEnd(r) || in.reader.AtEndOfFile()) break;
    }
    return frames;
}

// The ID3v1 record: "TAG", then title, artist and album ended inside their 30 bytes and
// the year after 4 letters.
void CheckTag(const uint8_t *tag) {
    if (tag == nullptr) return;
    FUZZ_REQUIRE(std::memcmp(tag, "TAG", 3) == 0);
    for (int field : {3, 33, 63}) FUZZ_REQUIRE(std::memchr(tag + field, 0, 30) != nullptr);
    FUZZ_REQUIRE(tag[97] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const uint32_t choice = Hash(bytes);
    std::unique_ptr<InputStream> in = InputStream::FromMemory(bytes);
    FUZZ_REQUIRE(in != nullptr);
    FrameReader &reader = in->reader;
    const TagLayout &tags = in->Tags();
    FUZZ_REQUIRE(tags.audioStart <= size || tags.noAudio);
    FUZZ_REQUIRE(tags.audioEnd <= size);
    if (choice & 1) {
        // A long search gives way at every other look, as to a waiting seek.
        reader.SetInterrupt([n = 0]() mutable { return (++n & 1) == 0; });
    }

    FrameHeader h;
    const uint32_t frames = ReadOn(*in, h, size, UINT32_MAX);
    CheckTag(in->GetTag());

    // The index walks the frames as the reader does; in memory it takes no time.
    const bool indexed = reader.IndexFrames(std::chrono::seconds(60));
    const StreamInfo info = reader.Info();
    FUZZ_REQUIRE(!frames || info.valid);
    if (info.valid) {
        FUZZ_REQUIRE(indexed);
        const std::vector<uint64_t> &offsets = reader.FrameOffsets();
        for (size_t k = 0; k < offsets.size(); ++k) {
            FUZZ_REQUIRE(offsets[k] >= reader.AudioStart() && offsets[k] < reader.AudioEnd());
            FUZZ_REQUIRE(k == 0 || offsets[k] > offsets[k - 1]);
        }
        // The index holds exactly the frames a reading from the start delivers.
        FUZZ_REQUIRE(offsets.size() == frames);
        FUZZ_REQUIRE(reader.FrameCount(info) == frames || frames == 0);
    }
    const uint32_t length = reader.LengthMs(info);
    (void)FrameReader::Bitrate(info);
    (void)FrameReader::PositionMs(info, frames);
    (void)reader.Vbr();

    // Seeks: the edges, the middle and one the input chooses; each followed by a few
    // frames read on.
    const uint32_t count = reader.FrameCount(info);
    const uint32_t targets[] = {0,          1,          length / 3, length / 2, length - 1,
                                length,     length + 1000,          choice % (length + 1),
                                UINT32_MAX};
    for (uint32_t ms : targets) {
        uint32_t counter = 0;
        if (in->SeekMs(h, ms, counter)) FUZZ_REQUIRE(counter >= 1 && counter <= count);
        ReadOn(*in, h, size, 3);
    }

    // Back to the start, then to the first frame as if never read: the same frames again.
    reader.Rewind();
    ReadOn(*in, h, size, 2);
    reader.RestartAtFirstFrame(in->bits);
    FUZZ_REQUIRE(ReadOn(*in, h, size, UINT32_MAX) == frames);
    return 0;
}
