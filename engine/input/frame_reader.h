// The sequential frame reader: finds the stream in the audio data (a header confirmed by
// the frames after it), reads frame after frame into the frame slots, parses each frame's
// own header, regains synchronisation after damage, passes a Xing, Info or VBRI frame in
// front, and seeks with the index of frame offsets, priming the bit reservoir of the
// frame it lands on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "input/bit_reader.h"
#include "input/byte_source.h"
#include "input/frame_header.h"
#include "input/frame_index.h"
#include "input/stream_matcher.h"
#include "input/tag_reader.h"
#include "input/vbr_header.h"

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
    // A target the index being built has not reached within a moment's wait is landed on
    // by estimate: `frameCounter` is then the estimate's, put right once the index gets
    // there (see TakeFrameNumberCorrection). False (and nothing changed) for a target
    // under one frame or at or past the frame count, and for an estimated place with no
    // frame near it (see SeekRefused).
    bool SeekMs(FrameHeader &h, BitReader &bits, uint32_t ms, uint32_t &frameCounter);
    // The same for frame number `target` (counted from 0, the first frame of sound): for
    // streams whose frames do not all last as long (the sampling rate changes), where a
    // time does not tell the frame.
    bool SeekFrame(FrameHeader &h, BitReader &bits, uint64_t target, uint32_t &frameCounter);
    // Why the last SeekMs was refused.
    enum class SeekRefusal {
        kNone,          // it was not
        kOutOfRange,    // under one frame, or past the frames of the complete index
        kIndexPending,  // the index, still being built, had not reached the target, and
                        // no frame stands near its estimated place (a long stretch
                        // without frames): the same seek may succeed later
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
    StreamInfo Info() const { return InfoOf(InfoWord()); }
    // The published header as one word, and the description such a word stands for: a
    // copy of the word taken on another thread describes the same header.
    uint32_t InfoWord() const { return m_published.load(std::memory_order_acquire); }
    static StreamInfo InfoOf(uint32_t word);
    uint32_t FrameCount(const StreamInfo &info) const;
    // The frame count is counted (the index is built) or given by a believed header frame.
    bool FrameCountKnown() const {
        return m_index.Built() || m_headerFrameTotal.load(std::memory_order_acquire) != 0;
    }
    uint32_t LengthMs(const StreamInfo &info) const;
    static uint32_t PositionMs(const StreamInfo &info, uint32_t frameCounter);
    static uint32_t Bitrate(const StreamInfo &info);  // bits per second

    // The index of frame offsets (see FrameIndex). BuildIndex walks it on the calling
    // thread when nobody has claimed it yet; true when the index is complete. To walk it
    // on a thread of its own, the owner of that thread claims it first (true for the
    // first claim, and only once a stream was found) and runs WalkIndex there.
    // CancelIndex makes a walk under way end soon.
    bool BuildIndex();
    bool ClaimIndex();
    bool WalkIndex() { return m_index.Build(m_matcher, m_firstFrameOffset, m_firstStreamKey); }
    void CancelIndex() { m_index.Cancel(); }
    // Waits up to `wait` for the index to complete, walking it here first when nobody has
    // claimed it; true when it is complete.
    bool IndexFrames(std::chrono::milliseconds wait);
    bool FrameIndexBuilt() const { return m_index.Built(); }
    // How far the walk of the index has got.
    FrameIndex::Progress IndexProgress() const { return m_index.Snapshot(); }
    // The complete index (empty before it is complete).
    const std::vector<uint64_t> &FrameOffsets() const { return m_index.Offsets(); }
    // Frames by which the frame counter of the last seek was off, learnt once the index
    // reached the place that seek landed on; 0 when there is nothing (more) to add.
    int64_t TakeFrameNumberCorrection() { return m_index.TakeCorrection(); }
    // Called on the index walk's thread when such a correction is learnt; set before the
    // walk starts.
    void SetFrameNumberCorrected(std::function<void()> corrected) { m_index.SetCorrected(std::move(corrected)); }

    const VbrHeader &Vbr() const { return m_vbr; }
    // Damage met by ReadFrame since the reader was made (seeks and rewinds keep the
    // counts): the times synchronisation was lost and found again further on, and the
    // bytes passed over then.
    uint32_t Resynchronisations() const { return m_resyncs; }
    uint64_t BytesPassedOver() const { return m_passedOver; }
    uint64_t FirstFrameOffset() const { return m_firstFrameOffset; }
    uint64_t AudioStart() const { return m_audioStart; }
    uint64_t AudioEnd() const { return m_audioEnd; }
    uint32_t FirstHeaderWord() const { return m_firstHeaderWord; }
    uint32_t LastHeaderWord() const { return m_lastHeaderWord; }
    int32_t FrameDataLength() const { return m_frameDataLength; }

private:
    static constexpr uint32_t kReadBufferBytes = 64 * 1024;
    using Anchors = StreamMatcher::Anchors;
    using DamagedRun = StreamMatcher::DamagedRun;

    bool SetPosition(uint64_t offset);
    // A header found again after synchronisation was lost at m_lostAt: counted.
    void CountResynchronisation();
    bool FillBuffer(uint64_t offset);
    uint32_t ReadBytes(uint8_t *to, uint32_t count);  // bytes that arrived
    bool ReadWord32(uint32_t &word);
    uint32_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const { return m_matcher.ReadAt(offset, to, count); }
    bool WordAt(uint64_t offset, uint32_t &word) const { return m_matcher.WordAt(offset, word); }

    ReadResult FindStream();
    // Moves m_position to the next byte at or after it that starts a header of the
    // stream confirmed by the frame after it, and puts the header in `w`.
    ReadResult Resynchronise(uint32_t &w);
    void ReadVbrHeader(uint64_t offset, uint32_t w);
    uint32_t FrameBytes(uint32_t w) const { return m_matcher.FrameBytes(w); }
    // A header of this stream: usable, and the stream's version, layer and sampling
    // frequency.
    bool Matches(uint32_t w) const { return m_matcher.MatchesKey(m_streamKey, w); }
    // Layer III: the damaged frames in front of the frame about to be read go through the
    // slots unplayed, so that frame finds the main data it takes from them.
    void PassDamagedFrames(const DamagedRun &run, BitReader &bits);
    void PrimeReservoir(const FrameHeader &h, BitReader &bits);
    // A seek past the part of the index found so far (see SeekMs).
    bool SeekByEstimate(FrameHeader &h, BitReader &bits, const StreamInfo &info, uint64_t target,
                        uint32_t &frameCounter);
    // Bytes per frame: measured over the frames the index has found (holes left out), or
    // from the bitrate of the frame read last while it has found few; 0 not known.
    double AverageFrameBytes(const StreamInfo &info, const FrameIndex::Progress &walked) const;
    ReadResult ParseHeader(FrameHeader &h, uint32_t w);
    ReadResult ReadFrameData(BitReader &bits);
    void RestartAt(uint64_t offset, BitReader &bits);
    void Publish(const FrameHeader &h);
    bool Interrupted() const { return m_interrupted && m_interrupted(); }

    const ByteSource *m_source;
    uint64_t m_audioStart = 0;
    uint64_t m_audioEnd = 0;
    bool m_noAudio = false;
    StreamMatcher m_matcher;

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
    bool m_lastParseOk = false;   // m_lastHeaderWord was accepted (not rejected)
    bool m_noStream = false;      // the search found no stream: nothing to play
    bool m_resyncPending = false; // an interrupted search for the stream's next header
    uint64_t m_lostAt = 0;        // where synchronisation was lost last
    uint32_t m_resyncs = 0;
    uint64_t m_passedOver = 0;
    uint32_t m_streamKey = 0;     // kStreamKeyMask bits of the stream; 0 before it is found
    uint32_t m_firstStreamKey = 0;  // the same for the first frame (the rate may change)
    Anchors m_anchors;            // of the loss of synchronisation being searched from
    std::atomic<uint32_t> m_published{0};
    std::atomic<uint32_t> m_headerFrameTotal{0};  // a believed header frame's count; 0 none
    std::function<bool()> m_interrupted;

    FrameIndex m_index;
    SeekRefusal m_seekRefusal = SeekRefusal::kNone;
};

}  // namespace taramil
