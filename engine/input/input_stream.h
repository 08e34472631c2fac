// The open MPEG audio stream: its bytes (a file or memory), the tags around its audio
// data with the ID3v1 record, the frame reader and the frame slots with their bit
// cursor, which every layer decoder reads with.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "input/bit_reader.h"
#include "input/byte_source.h"
#include "input/frame_header.h"
#include "input/frame_reader.h"
#include "input/tag_reader.h"

namespace taramil {

class InputStream {
public:
    // Opens `path`. Always gives a stream (null only when memory runs out): when the
    // file cannot be opened, `error` says why and the stream reads no frame at all.
    static std::unique_ptr<InputStream> OpenFile(const char *path, platform::FileError &error);
    // A stream over bytes the caller owns and keeps alive and unchanged meanwhile.
    static std::unique_ptr<InputStream> FromMemory(std::span<const uint8_t> bytes);
    // A stream over any source of bytes (null only when memory runs out).
    static std::unique_ptr<InputStream> FromSource(std::unique_ptr<ByteSource> source);

    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // A source was opened (a file that could not be opened has none).
    bool IsOpen() const { return m_source != nullptr; }
    // The last 127 bytes could be read, where an ID3v1 tag would be (a file of fewer
    // than 128 bytes has no such area).
    bool TagAreaRead() const { return m_tags.tagAreaRead; }
    const TagLayout &Tags() const { return m_tags; }
    // The bytes read from; null when none could be opened.
    const ByteSource *Source() const { return m_source.get(); }
    // The 128-byte ID3v1 record, or null without "TAG". Title, artist and album are
    // ended inside their 30 bytes and the year after 4 letters, so each reads as
    // zero-terminated text; the year's terminator is the comment's first byte.
    const uint8_t *GetTag() const;

    ReadResult ReadFrame(FrameHeader &h) { return reader.ReadFrame(h, bits); }
    bool SeekMs(FrameHeader &h, uint32_t ms, uint32_t &frameCounter) {
        return reader.SeekMs(h, bits, ms, frameCounter);
    }

private:
    explicit InputStream(std::unique_ptr<ByteSource> source);

    std::unique_ptr<ByteSource> m_source;
    TagLayout m_tags;

public:
    FrameReader reader;
    BitReader bits;
};

}  // namespace taramil
