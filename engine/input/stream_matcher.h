// Which header words belong to the stream, and where its frames stand: the rules the
// sequential reader and the index walk share, so that both find the same frames. Reads
// the audio data by offset (never moving a reader) and keeps nothing but what the stream
// found says: its end, a free-format frame length, and the block the search for the
// stream is looking through.
#pragma once

#include <algorithm>
#include <cstdint>

#include "input/bit_reader.h"
#include "input/byte_source.h"
#include "input/frame_header.h"

namespace taramil {

class StreamMatcher {
public:
    StreamMatcher(const ByteSource *source, uint64_t audioEnd) : m_source(source), m_audioEnd(audioEnd) {}

    const ByteSource *Source() const { return m_source; }
    uint64_t AudioEnd() const { return m_audioEnd; }

    // Reads up to `count` bytes at `offset`, never at or past the end of the audio data;
    // the bytes that arrived.
    uint32_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const;
    bool WordAt(uint64_t offset, uint32_t &word) const;
    // The end of the hole of a sparse source that `offset` is in (within the audio data);
    // `offset` itself when it is in no hole. Holes read as zeros: they hold no frame.
    uint64_t SkipHole(uint64_t offset) const;
    // Bytes of holes between the two offsets.
    uint64_t HoleBytes(uint64_t from, uint64_t to) const;
    // The offset `dataBytes` bytes of data after `from`, the holes between not counted;
    // at most the end of the audio data.
    uint64_t AfterData(uint64_t from, uint64_t dataBytes) const;

    // While the search for the stream looks through the block `bytes` at `offset`, reads
    // inside it are served from it; Clear when it is gone.
    void SetWindow(const uint8_t *bytes, uint64_t offset, uint32_t count) { m_window = {bytes, offset, count}; }
    void ClearWindow() { m_window = {}; }

    // Free format: the frame length without padding, header included, of a stream of
    // bitrate index 0; 0 for a stream of bitrates from the table.
    void SetFreeFormatBytes(uint32_t bytes) { m_freeBytes = bytes; }

    // Whole length in bytes (header included) of the frame header word `w` starts in this
    // stream: as FrameBytesOf, except that a free-format stream (bitrate index 0) has the
    // length measured between its first two frames (plus padding), and only free-format
    // headers. 0 when `w` starts no frame of the stream.
    uint32_t FrameBytes(uint32_t w) const;
    // Free format: the distance from the free-format header `w` at `offset` to the next
    // header of the same stream, less the first frame's padding; 0 when there is none
    // within the length of a frame slot or the frame would be shorter than the stream's
    // smallest frame of a bitrate from the table.
    uint32_t MeasureFreeFormat(uint64_t offset, uint32_t w) const;
    // A header of the stream `key` (kStreamKeyMask bits): usable, and the stream's
    // version, layer and sampling frequency.
    bool MatchesKey(uint32_t key, uint32_t w) const {
        return (w & kStreamKeyMask) == key && FrameBytes(w) != 0;
    }

    // Frames whose header is damaged. When the frame due at some place has a damaged
    // header, the frames after it may still be found where the damaged one ends: its
    // header with the sync bits set again says its length, and in a stream of one bitrate
    // so does the frame before it. The places reached that way (over up to
    // kDamagedRun damaged frames in a row) where a header of the stream stands are the
    // anchors: a header there is taken without waiting for the frame after it.
    static constexpr int kDamagedRun = 3;
    static constexpr int kMaxAnchors = 16;
    // The damaged frames in front of an anchor: where each starts, the header word its
    // length was taken from, and that length.
    struct DamagedRun {
        int count = 0;
        uint64_t at[kDamagedRun];
        uint32_t word[kDamagedRun];
        uint32_t bytes[kDamagedRun];
    };
    struct Anchors {
        uint64_t at[kMaxAnchors];
        DamagedRun run[kMaxAnchors];
        int count = 0;
        int Find(uint64_t offset) const {
            for (int i = 0; i < count; ++i)
                if (at[i] == offset) return i;
            return -1;
        }
        bool Has(uint64_t offset) const { return Find(offset) >= 0; }
        uint64_t First() const {
            uint64_t first = at[0];
            for (int i = 1; i < count; ++i) first = std::min(first, at[i]);
            return first;
        }
    };
    // Adds the anchors reached from the damaged frame at `at` (header word `damaged`, the
    // frame before it `previous`, 0 when not known) over up to `run` damaged frames.
    void AddAnchors(uint32_t key, uint64_t at, uint32_t damaged, uint32_t previous, int run,
                    Anchors &anchors) const;

    // A header at `offset` starts the stream only when the frames after it confirm it.
    bool AcceptAsFirst(uint64_t offset, uint32_t w, bool atDataStart) const;
    // A resynchronisation candidate `w` at `offset` (a header of the stream `key`) is
    // confirmed: the frame after it starts with a header of the stream, or is damaged and
    // the one after it does, or the audio data ends within reach of it.
    bool Confirmed(uint32_t key, uint64_t offset, uint32_t w) const;
    // Files of different sampling rates joined into one: a usable header of the same
    // layer and protection as the stream of `key` but another rate (or MPEG version),
    // standing where the last frame ended and confirmed by the frames after it.
    bool IsRateChange(uint32_t key, uint64_t offset, uint32_t w) const;
    // The first header of the stream `key` at or after `from` that the two frames after it
    // confirm, looking through at most `searchBytes` bytes of data (holes are passed
    // without being read); false when there is none.
    bool FindConfirmedHeader(uint32_t key, uint64_t from, uint64_t searchBytes, uint64_t &at) const;

private:
    // The lengths a damaged frame of the stream `key` with header word `damaged` may have,
    // `previous` being the header word of the frame before it (0 when not known).
    // Each length comes with the header word that gives it.
    int DamagedFrameLengths(uint32_t key, uint32_t damaged, uint32_t previous, uint32_t out[3],
                            uint32_t words[3]) const;
    void AddAnchors(uint32_t key, uint64_t at, uint32_t damaged, uint32_t previous, int run,
                    Anchors &anchors, const DamagedRun &chain) const;

    const ByteSource *m_source;
    uint64_t m_audioEnd;
    uint32_t m_freeBytes = 0;
    struct SearchWindow {
        const uint8_t *bytes = nullptr;
        uint64_t offset = 0;
        uint32_t count = 0;
    } m_window;
};

// The big-endian 32-bit word at `p`.
inline uint32_t Be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace taramil
