#include "input/tag_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace taramil {

namespace {

constexpr uint32_t kRiffHeaderBytes = 72;  // a RIFF/WAVE header in front of MPEG frames

uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A 28-bit size written as four 7-bit digits; false when a digit has its top bit set.
bool SyncSafe(const uint8_t *p, uint32_t &value) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
    value = (uint32_t(p[0]) << 21) | (uint32_t(p[1]) << 14) | (uint32_t(p[2]) << 7) | p[3];
    return true;
}

// Reads up to `count` bytes at `offset`, never at or past `end`: the bytes that arrived.
uint32_t ReadBefore(const ByteSource &source, uint64_t offset, uint8_t *to, uint32_t count,
                    uint64_t end) {
    if (offset >= end) return 0;
    count = uint32_t(std::min<uint64_t>(count, end - offset));
    const int64_t got = source.ReadAt(offset, to, count);
    return got > 0 ? uint32_t(got) : 0;
}

// Tags at the end: an ID3v1 tag (128 bytes, "TAG"), an APEv2 tag (a 32-byte "APETAGEX"
// footer, with or without a header of the same size), before or after the ID3v1 tag,
// and an appended ID3v2 tag (a "3DI" footer). The ID3v1 record is taken from where the
// tag really is when an APEv2 tag follows it.
void LocateEndTags(const ByteSource &source, TagLayout &layout) {
    const uint64_t size = source.Size();
    uint64_t end = size;
    bool haveId3v1 = false;
    for (int round = 0; round < 3; ++round) {
        uint8_t t[32];
        if (layout.apeBytes == 0 && end >= 32 && ReadBefore(source, end - 32, t, 32, end) == 32 &&
            std::memcmp(t, "APETAGEX", 8) == 0) {
            const uint32_t items = Le32(t + 12);  // items and footer, not the header
            const uint64_t whole = uint64_t(items) + ((Le32(t + 20) >> 31) ? 32 : 0);
            if (items < 32 || whole > end) break;
            end -= whole;
            layout.apeBytes = whole;
            continue;
        }
        if (!haveId3v1 && end >= kId3v1Bytes && ReadBefore(source, end - kId3v1Bytes, t, 3, end) == 3 &&
            std::memcmp(t, "TAG", 3) == 0) {
            end -= kId3v1Bytes;
            haveId3v1 = true;
            if (end + kId3v1Bytes != size &&
                ReadBefore(source, end, layout.id3v1, kId3v1Bytes - 1, size) == kId3v1Bytes - 1)
                layout.hasId3v1 = true;  // the ID3v1 tag before an APEv2 tag
            continue;
        }
        uint32_t tagSize = 0;
        if (!layout.appendedId3v2 && end >= 20 && ReadBefore(source, end - 10, t, 10, end) == 10 &&
            std::memcmp(t, "3DI", 3) == 0 && SyncSafe(t + 6, tagSize) &&
            uint64_t(tagSize) + 20 <= end) {
            end -= uint64_t(tagSize) + 20;
            layout.appendedId3v2 = true;
            continue;
        }
        break;
    }
    layout.audioEnd = end;
}

// A tag this small (header included) is likely followed by another within the block.
constexpr uint64_t kSmallTagBytes = 4096;
// The walk along a chain of tags stops after this many blocks (128 MB of tag headers
// close together: far beyond any real file, where a tagger that adds a tag on every save
// leaves a few hundred) or this many headers read one by one; the rest is then searched
// for frames like any junk in front of them. So the open stays within a fraction of a
// second whatever the file holds.
constexpr uint32_t kMostTagBlocks = 2048;
constexpr uint32_t kMostTags = 1u << 14;

// The 10-byte headers of a chain of ID3v2 tags, read a block at a time: a long run of
// small (or empty) tags is walked at memory speed rather than with one read per tag. A
// tag too large for the block costs one small read for the header after it.
class TagHeaderReader {
public:
    TagHeaderReader(const ByteSource &source, uint64_t end) : m_source(source), m_end(end) {}

    // The 10 bytes at `pos`, or null when fewer are there. `nearby`: the header is likely
    // followed closely by the next one (the tag before it was small), so a whole block is
    // read rather than only the header.
    const uint8_t *HeaderAt(uint64_t pos, bool nearby) {
        if (pos >= m_blockStart && pos + 10 <= m_blockStart + m_blockBytes)
            return m_block.data() + (pos - m_blockStart);
        if (!nearby) {
            ++m_smallReads;
            return ReadBefore(m_source, pos, m_small, 10, m_end) == 10 ? m_small : nullptr;
        }
        m_block.resize(kBlockBytes);
        m_blockStart = pos;
        m_blockBytes = ReadBefore(m_source, pos, m_block.data(), kBlockBytes, m_end);
        ++m_blockReads;
        return m_blockBytes >= 10 ? m_block.data() : nullptr;
    }
    // The walk has read as much as a real file could ever need (see kMostTagBlocks).
    bool Exhausted() const { return m_blockReads >= kMostTagBlocks || m_smallReads >= kMostTags; }

    static constexpr uint32_t kBlockBytes = 64 * 1024;

private:
    const ByteSource &m_source;
    uint64_t m_end;
    std::vector<uint8_t> m_block;
    uint64_t m_blockStart = 0;
    uint32_t m_blockBytes = 0;
    uint32_t m_blockReads = 0;
    uint32_t m_smallReads = 0;
    uint8_t m_small[10] = {};
};

// Tags in front: ID3v2 tags skipped by their declared sizes (a footer adds 10 bytes),
// then the 72 bytes of a RIFF/WAVE header.
void LocateStart(const ByteSource &source, TagLayout &layout) {
    uint64_t pos = 0;
    uint8_t head[kRiffHeaderBytes];
    TagHeaderReader tags(source, layout.audioEnd);
    uint64_t lastTagBytes = kSmallTagBytes;
    while (!tags.Exhausted()) {
        const uint8_t *tag = tags.HeaderAt(pos, lastTagBytes < kSmallTagBytes);
        if (tag == nullptr || std::memcmp(tag, "ID3", 3) != 0 || tag[3] == 0xFF || tag[4] == 0xFF)
            break;
        uint32_t size = 0;
        if (!SyncSafe(tag + 6, size)) break;  // not a tag after all: searched as junk
        lastTagBytes = 10 + uint64_t(size) + ((tag[3] >= 4 && (tag[5] & 0x10)) ? 10 : 0);
        pos += lastTagBytes;
        layout.id3v2Bytes = pos;
        if (pos >= layout.audioEnd) {
            layout.noAudio = true;
            break;
        }
    }
    if (!layout.noAudio &&
        ReadBefore(source, pos, head, kRiffHeaderBytes, layout.audioEnd) >= 4 &&
        std::memcmp(head, "RIFF", 4) == 0) {
        layout.riffHeader = true;
        if (ReadBefore(source, pos, head, kRiffHeaderBytes, layout.audioEnd) < kRiffHeaderBytes) {
            layout.noAudio = true;
        } else {
            // Uncompressed sound (PCM, float, extensible) is no MPEG stream.
            const uint32_t format = uint32_t(head[20]) | (uint32_t(head[21]) << 8);
            if (std::memcmp(head + 8, "WAVEfmt ", 8) == 0 &&
                (format == 1 || format == 3 || format == 0xFFFE))
                layout.noAudio = true;
            pos += kRiffHeaderBytes;
        }
    }
    layout.audioStart = pos;
}

}  // namespace

TagLayout ReadTagLayout(const ByteSource &source) {
    TagLayout layout;
    // The ID3v1 tag sits in the last 128 bytes; byte 127 (genre) is not read.
    const uint64_t size = source.Size();
    layout.tagAreaRead = size >= kId3v1Bytes &&
                         source.ReadAt(size - kId3v1Bytes, layout.id3v1, kId3v1Bytes - 1) ==
                             int64_t(kId3v1Bytes - 1);
    if (!layout.tagAreaRead) std::memset(layout.id3v1, 0, sizeof layout.id3v1);
    layout.hasId3v1 = layout.tagAreaRead && std::memcmp(layout.id3v1, "TAG", 3) == 0;
    LocateEndTags(source, layout);
    LocateStart(source, layout);
    return layout;
}

}  // namespace taramil
