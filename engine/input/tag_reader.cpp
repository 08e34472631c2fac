#include "input/tag_reader.h"

#include <algorithm>
#include <cstring>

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

// Tags in front: ID3v2 tags skipped by their declared sizes (a footer adds 10 bytes),
// then the 72 bytes of a RIFF/WAVE header.
void LocateStart(const ByteSource &source, TagLayout &layout) {
    uint64_t pos = 0;
    uint8_t head[kRiffHeaderBytes];
    for (;;) {
        if (ReadBefore(source, pos, head, 10, layout.audioEnd) < 10 ||
            std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xFF || head[4] == 0xFF)
            break;
        uint32_t size = 0;
        if (!SyncSafe(head + 6, size)) break;  // not a tag after all: searched as junk
        pos += 10 + uint64_t(size) + ((head[3] >= 4 && (head[5] & 0x10)) ? 10 : 0);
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
