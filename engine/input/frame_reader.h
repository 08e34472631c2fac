// The frame reader: finds the stream in the audio data (a header confirmed by the frames
// after it), reads frame after frame into the frame slots, parses each frame's own
// header, regains synchronisation after damage, reads a Xing, Info or VBRI frame in
// front, and keeps an index of frame offsets for the length and for seeking.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "input/bit_reader.h"
#include "input/byte_source.h"
#include "input/frame_header.h"
#include "input/tag_reader.h"

namespace taramil {

// What one call of the frame reader gives.
enum class ReadResult {
    kFrame,      // a frame is in the current slot, the cursor at its first data byte
    kNoFrame,    // none here (a failed read); the caller may read again
    kBadHeader,  // a header that cannot be decoded (reserved or free-format fields)
    kEnd,        // the end of the audio data was reached while reading
    kNoStream,   // the audio data holds no MPEG audio stream (reported once; then kEnd)
    kInterrupted,  // a long search gave way to the interruption (see SetInterrupt); the
                   // next read goes on from where it stopped
};

// A stream error that the host is told about: an invalid header, or no stream at all.
inline bool IsStreamError(ReadResult r) {
    return r == ReadResult::kBadHeader || r == ReadResult::kNoStream;
}
// No more frames will come.
inline bool IsEnd(ReadResult r) { return r == ReadResult::kEnd || r == ReadResult::kNoStream; }

// What the reader learnt from the last accepted header, published as one word so other
// threads can read it while frames are being read.
struct StreamInfo {
    bool valid = false;         // a header has been accepted
    int32_t layer = 0;
    int32_t lsf = 0;
    int32_t samplingIndex = 0;
    int32_t bitrateIndex = 0;
    int32_t mode = 0;
    int32_t padding = 0;
    int32_t frameDataLength = 0;  // bytes after the 4-byte header
};

// What a Xing, Info or VBRI frame in front of the audio frames says. That frame carries
// no audio of its own.
struct VbrHeader {
    enum Kind { kNone, kXing, kInfo, kVbri };
    Kind kind = kNone;
    uint32_t frames = 0;         // audio frames after the header frame; 0 not given
    uint32_t bytes = 0;          // bytes of the file's frames as the encoder counted them
    int32_t encoderDelay = -1;   // samples the encoder put in front (LAME tag); -1 none
    int32_t encoderPadding = -1; // samples the encoder added at the end; -1 none
};

class FrameReader {
public:
    // Reads the audio data of `source` between the tags `layout` found. A null source
    // (a file that could not be opened) gives no frame at all.
    FrameReader(const ByteSource *source, const TagLayout &layout);
    ~FrameReader();
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // Asked between blocks of a long search through bytes that hold no frame (64 KB at a
    // time); when it answers true, the read returns kInterrupted.
    void SetInterrupt(std::function<bool()> interrupted) { m_interrupted = std::move(interrupted); }

    // Reads the next frame into the next slot of `bits` and its header into `h`. The
    // first call finds the stream. Only one thread may read at a time.
    ReadResult ReadFrame(FrameHeader &h, BitReader &bits);

    // Puts the stream at the frame that holds `ms` and reads it, so the next ReadFrame
    // gives the frame after it; `frameCounter` becomes the frames read from the start.
    // False (and nothing changed) for a target under one frame or at or past the frame
    // count, and for a target the index being built has not reached within the wait
    // (see SeekRefused).
    bool SeekMs(FrameHeader &h, BitReader &bits, uint32_t ms, uint32_t &frameCounter);
    // Why the last SeekMs was refused.
    enum class SeekRefusal {
        kNone,          // it was not
        kOutOfRange,    // under one frame, or past the frames of the complete index
        kIndexPending,  // the index, still being built, had not reached the target by the
                        // end of the wait: the same seek may succeed later
        kReadFailed,    // the frames up to the target could not be read
    };
    SeekRefusal SeekRefused() const { return m_seekRefusal; }

    // Back to the first frame (byte 0 before any frame was found). The slots and the
    // header words stay: a replay matches frames as before.
    void Rewind();
    // Back to the first frame as if it had never been read: the next ReadFrame delivers
    // the first frame again into a fresh pair of slots.
    void RestartAtFirstFrame(BitReader &bits);
    // True once a read has met the end of the audio data, a read error, the end of a
    // file cut short, or no source.
    bool AtEndOfFile() const;
    // The source failed the reader since the last repositioning: a read error, or the
    // file ended before the end of the audio data it had when it was opened (it was cut
    // short while being read).
    bool SourceFailed() const { return m_readFailed || m_cutShort; }

    // The published header, safe on any thread, and the figures derived from it. The
    // frame count is the number of audio frames in the file: from the index of frame
    // offsets, or, until that is built, from a Xing or VBRI frame, or else estimated:
    // the frames indexed so far, and for the audio data the index has not looked through
    // yet, its size at the current frame's bitrate.
    StreamInfo Info() const;
    uint32_t FrameCount(const StreamInfo &info) const;
    // The frame count is counted (the index is built) or given by a believed header frame.
    bool FrameCountKnown() const { return m_frameTotal.load(std::memory_order_acquire) != 0; }
    uint32_t LengthMs(const StreamInfo &info) const;
    static uint32_t PositionMs(const StreamInfo &info, uint32_t frameCounter);
    static uint32_t Bitrate(const StreamInfo &info);  // bits per second

    // The index of frame offsets: the file offset of every audio frame the reader
    // delivers, gathered from the headers alone, on a thread of its own so that a long
    // file (or one with a long stretch without frames) does not hold its opener.
    // IndexFrames starts it once the stream has been found and waits up to `wait` for it;
    // true when it is complete. A seek needs it and waits for it a little, too.
    bool IndexFrames(std::chrono::milliseconds wait);
    bool FrameIndexBuilt() const { return m_indexBuilt.load(std::memory_order_acquire); }
    // The complete index (empty before it is complete).
    const std::vector<uint64_t> &FrameOffsets() const;

    const VbrHeader &Vbr() const { return m_vbr; }
    uint64_t FirstFrameOffset() const { return m_firstFrameOffset; }
    uint64_t AudioStart() const { return m_audioStart; }
    uint64_t AudioEnd() const { return m_audioEnd; }
    uint32_t FirstHeaderWord() const { return m_firstHeaderWord; }
    uint32_t LastHeaderWord() const { return m_lastHeaderWord; }
    int32_t FrameDataLength() const { return m_frameDataLength; }

private:
    static constexpr uint32_t kReadBufferBytes = 64 * 1024;

    bool SetPosition(uint64_t offset);
    bool FillBuffer(uint64_t offset);
    uint32_t ReadBytes(uint8_t *to, uint32_t count);  // bytes that arrived
    bool ReadWord32(uint32_t &word);
    // Reads up to `count` bytes at `offset` without moving the reader, never at or past
    // the end of the audio data; the bytes that arrived.
    uint32_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const;
    bool WordAt(uint64_t offset, uint32_t &word) const;
    // The end of the hole of a sparse source that `offset` is in (within the audio data);
    // `offset` itself when it is in no hole. Holes read as zeros: they hold no frame.
    uint64_t SkipHole(uint64_t offset) const;
    // Bytes of holes between the two offsets.
    uint64_t HoleBytes(uint64_t from, uint64_t to) const;

    ReadResult FindStream();
    // Moves m_position to the next byte at or after it that starts a header of the
    // stream confirmed by the frame after it, and puts the header in `w`.
    ReadResult Resynchronise(uint32_t &w);
    // Builds the index from the first frame on, handing it over to m_frameOffsets piece
    // by piece; false when cancelled on the way.
    bool BuildIndex(const std::atomic<bool> &cancel);
    // Starts the index thread once (holding m_indexMutex in `lock`).
    void StartIndex(std::unique_lock<std::mutex> &lock);
    bool AcceptAsFirst(uint64_t offset, uint32_t w, bool atDataStart) const;
    void ReadVbrHeader(uint64_t offset, uint32_t w);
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
    // A header of this stream: usable, and the stream's version, layer and sampling
    // frequency.
    bool Matches(uint32_t w) const { return MatchesKey(m_streamKey, w); }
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
    // The lengths a damaged frame of the stream `key` with header word `damaged` may have,
    // `previous` being the header word of the frame before it (0 when not known).
    // Each length comes with the header word that gives it.
    int DamagedFrameLengths(uint32_t key, uint32_t damaged, uint32_t previous, uint32_t out[3],
                            uint32_t words[3]) const;
    void AddAnchors(uint32_t key, uint64_t at, uint32_t damaged, uint32_t previous, int run,
                    Anchors &anchors) const;
    void AddAnchors(uint32_t key, uint64_t at, uint32_t damaged, uint32_t previous, int run,
                    Anchors &anchors, const DamagedRun &chain) const;
    // Layer III: the damaged frames in front of the frame about to be read go through the
    // slots unplayed, so that frame finds the main data it takes from them.
    void PassDamagedFrames(const DamagedRun &run, BitReader &bits);
    // A resynchronisation candidate `w` at `offset` (a header of the stream `key`) is
    // confirmed: the frame after it starts with a header of the stream, or is damaged and
    // the one after it does, or the audio data ends within reach of it.
    bool Confirmed(uint32_t key, uint64_t offset, uint32_t w) const;
    // Files of different sampling rates joined into one: a usable header of the same
    // layer and protection as the stream of `key` but another rate (or MPEG version),
    // standing where the last frame ended and confirmed by the frames after it.
    bool IsRateChange(uint32_t key, uint64_t offset, uint32_t w) const;
    void PrimeReservoir(const FrameHeader &h, BitReader &bits);
    ReadResult ParseHeader(FrameHeader &h, uint32_t w);
    ReadResult ReadFrameData(BitReader &bits);
    void RestartAt(uint64_t offset, BitReader &bits);
    void Publish(const FrameHeader &h);
    bool Interrupted() const { return m_interrupted && m_interrupted(); }

    const ByteSource *m_source;
    uint64_t m_audioStart = 0;
    uint64_t m_audioEnd = 0;
    bool m_noAudio = false;

    uint32_t m_lastHeaderWord = 0;   // the previous accepted header word; 0 before
    uint32_t m_firstHeaderWord = 0;  // the file's first accepted header word; 0 before
    int32_t m_frameDataLength = 0;   // data length computed by the last parse
    uint32_t m_sideInfoLength = 0;   // Layer III side information of the last parse
    uint64_t m_firstFrameOffset = 0; // file offset of the first audio frame
    VbrHeader m_vbr;                 // the Xing, Info or VBRI frame in front, if any

    // Sequential reads go through this buffer of the source's bytes from m_bufferStart.
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_bufferStart = 0;
    uint32_t m_bufferBytes = 0;
    uint64_t m_position = 0;      // offset of the next byte the reader takes
    bool m_atEnd = false;         // a read met the end of the audio data
    bool m_readFailed = false;    // the source reported a read error
    bool m_cutShort = false;      // a read met the end of a source cut short since its open
    // The source's end as last looked at (see ReadFrame): bytes buffered before a file was
    // cut short are not taken from past its new end.
    uint64_t m_sourceEnd = 0;
    std::chrono::steady_clock::time_point m_sizeLookedAt{};
    // The block the search for the stream is looking through, which ReadAt serves
    // from while the search runs (empty otherwise).
    struct SearchWindow {
        const uint8_t *bytes = nullptr;
        uint64_t offset = 0;
        uint32_t count = 0;
    } m_window;
    bool m_lastParseOk = false;   // m_lastHeaderWord was accepted (not rejected)
    bool m_noStream = false;      // the search found no stream: nothing to play
    bool m_resyncPending = false; // an interrupted search for the stream's next header
    uint32_t m_streamKey = 0;     // kStreamKeyMask bits of the stream; 0 before it is found
    uint32_t m_firstStreamKey = 0;  // the same for the first frame (the rate may change)
    // Free format: the stream's frame length without padding, header included, measured
    // once when the stream is found; 0 for a stream of bitrates from the table.
    uint32_t m_freeBytes = 0;
    Anchors m_anchors;            // of the loss of synchronisation being searched from
    std::atomic<uint32_t> m_published{0};
    std::atomic<uint32_t> m_frameTotal{0};  // audio frames in the file; 0 not known
    std::function<bool()> m_interrupted;

    // The index: grown under m_indexMutex by the index thread (or the caller when no
    // thread can be had), then marked built and never written again.
    std::vector<uint64_t> m_frameOffsets;
    std::atomic<bool> m_indexBuilt{false};
    bool m_indexStarted = false;  // under m_indexMutex
    std::thread m_indexThread;
    std::atomic<bool> m_indexCancel{false};
    // The file offset up to which the index thread has looked for frames (under
    // m_indexMutex, with the frames found before it): 0 before it starts.
    uint64_t m_indexScanned = 0;
    SeekRefusal m_seekRefusal = SeekRefusal::kNone;
    mutable std::mutex m_indexMutex;
    std::condition_variable m_indexProgress;  // more of the index, or all of it
};

}  // namespace taramil
