// The open MPEG audio file: its size, its ID3v1 tag, where its audio data lies between
// the tags in front and at the end, the two alternating frame slots, the bit cursor over
// the current frame that every layer decoder reads with, and an index of frame offsets
// for the length and for seeking.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "input/frame_header.h"
#include "platform/file_access.h"

namespace taramil {

struct EngineState;

// Frame data after the 4-byte header never exceeds this many bytes.
constexpr uint32_t kFrameSlotSize = 2304;

// Layout of the frame-slot area (bytes): room in front of slot 0 for the Layer III
// reservoir (up to 511 bytes are copied in front of a frame's main data), the two slots
// back to back, and a tail. The tail keeps the fixed-window bit reader inside the area
// even when a damaged frame makes a decoder read far past its data (a Layer II frame can
// announce up to 4800 bytes of fields).
constexpr uint32_t kReservoirRoom = 512;
constexpr uint32_t kSlotAreaTail = 8192;
constexpr uint32_t kSlotAreaSize = kReservoirRoom + 2 * kFrameSlotSize + kSlotAreaTail;

// Where the current frame points before the first frame is read: a reservoir copy for
// a first frame then takes zeros from inside slot 0.
constexpr uint32_t kInitialFrameOffset = 1792;

// What the reader learnt from the last accepted header, published as one word so the
// host's accessors can read it while the playback thread reads frames.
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

class InputStream {
public:
    // Opens engine->inputFilename and reads its size and tag area. Failures record
    // ERR_Stream in the engine; the object still exists and every later read fails.
    explicit InputStream(EngineState *engine);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // Frame reader: 1 frame ready, 0 no frame, -2 end of the audio data reached while
    // reading. The first call finds the stream (see FindStream); when the file holds
    // none, every call gives -2. The caller holds readLock while other threads may use
    // the stream.
    int ReadFrame(FrameHeader &h);
    uint32_t FrameCount(const FrameHeader &h) const;
    uint32_t LengthMs(const FrameHeader &h) const;
    uint32_t PositionMs(const FrameHeader &h, const EngineState &engine) const;
    // Puts the stream at the frame that holds `ms` and reads it; the next ReadFrame
    // gives the frame after it. False (and nothing changed) for a target under one
    // frame or at or past the frame count. Hold readLock.
    bool SeekMs(FrameHeader &h, uint32_t ms);
    uint32_t Bitrate(const FrameHeader &h) const;  // bits per second

    // The same figures from the published header, safe on any thread. The frame count
    // is the number of audio frames in the file: from the index of frame offsets, or,
    // until that is built, from a Xing or VBRI frame.
    StreamInfo Info() const;
    uint32_t FrameCount(const StreamInfo &info) const;
    uint32_t LengthMs(const StreamInfo &info) const;
    uint32_t PositionMs(const StreamInfo &info, uint32_t frameCounter) const;
    static uint32_t Bitrate(const StreamInfo &info);

    // Back to the first frame (byte 0 before any frame was found); frameCounter := 0.
    void Rewind();
    // Back to the first frame as if it had never been read: the next ReadFrame
    // delivers the first frame again into a fresh pair of slots.
    void RestartAtFirstFrame();
    // To the frame that starts at byte `offset`, with a fresh pair of slots.
    void RestartAt(uint64_t offset);
    // True once a read has met the end of the audio data, a read error, or no file at all.
    bool AtEndOfFile() const;

    // The index of frame offsets: the file offset of every audio frame the reader
    // delivers, gathered from the headers alone. Built when the stream is found unless a
    // Xing or VBRI frame gives the frame count, otherwise by the first seek. Hold readLock.
    void BuildFrameIndex();
    bool FrameIndexBuilt() const { return m_indexBuilt; }
    const std::vector<uint32_t> &FrameOffsets() const { return m_frameOffsets; }

    bool ReadWord32(uint32_t &word);
    const uint8_t *GetTag();  // the 128-byte tag record, or null without "TAG"

    // Bit cursor. Each read takes a fixed two- or three-byte window at bytePointer and
    // uses shifts only: the frame slots keep readable bytes after every frame's data.
    // ReadBits is exact for n up to 17 at any bitOffset; n = 0 returns 0, moves nothing.
    uint32_t ReadBits(int n) {
        if (n == 0) return 0;
        const uint32_t window = (uint32_t(bytePointer[0]) << 16) |
                                (uint32_t(bytePointer[1]) << 8) | bytePointer[2];
        const uint32_t value = ((window << bitOffset) & 0xFFFFFFu) >> (24 - n);
        Advance(n);
        return value;
    }
    // Exact for n up to 9.
    uint32_t ReadBitsShort(int n) {
        if (n == 0) return 0;
        const uint32_t window = (uint32_t(bytePointer[0]) << 8) | bytePointer[1];
        const uint32_t value = ((window << bitOffset) & 0xFFFFu) >> (16 - n);
        Advance(n);
        return value;
    }
    uint32_t ReadBit() {
        const uint32_t value = ((uint32_t(bytePointer[0]) << bitOffset) & 0xFFu) >> 7;
        Advance(1);
        return value;
    }
    // The next n bits (n up to 17) without moving the cursor; same window as ReadBits.
    uint32_t PeekBits(int n) const {
        const uint32_t window = (uint32_t(bytePointer[0]) << 16) |
                                (uint32_t(bytePointer[1]) << 8) | bytePointer[2];
        return ((window << bitOffset) & 0xFFFFFFu) >> (24 - n);
    }
    void Advance(int n) {
        bytePointer += (bitOffset + n) >> 3;
        bitOffset = (bitOffset + n) & 7;
    }

    // Layer III: puts the last n bytes (0..511) of the previous frame's data directly in
    // front of the current frame's main data and sets the cursor to the first of them.
    void RestoreReservoir(int n);

    // Fields, in the order the stream keeps them.
    int32_t bitOffset = 0;               // 0..7, 0 is the most significant bit
    const uint8_t *bytePointer = nullptr;
    EngineState *engine = nullptr;
    bool isOpen = false;
    uint32_t fileSize = 0;
    uint8_t *tag = nullptr;              // 128-byte ID3v1 record, owned
    bool hasTag = false;
    uint32_t dataLength = 0;             // bytes of the current frame after its header
    uint32_t prevDataLength = 0;
    uint32_t sideInfoLength = 0;         // Layer III side information, CRC word included
    int32_t slot = 0;
    uint32_t lastHeaderWord = 0;
    uint32_t firstHeaderWord = 0;

    uint32_t headerWord = 0;             // the last word read as a header candidate
    int32_t frameDataLength = 0;         // data length computed by the last parse
    uint8_t *currentFrame = nullptr;     // data of the current frame (after its header)
    uint8_t *previousFrame = nullptr;    // data of the frame before it
    uint64_t firstFrameOffset = 0;       // file offset of the first audio frame
    uint64_t audioStart = 0;             // first byte after the ID3v2 tags (and RIFF header)
    uint64_t audioEnd = 0;               // end of the audio data: the tags at the end excluded
    VbrHeader vbrHeader;                 // the Xing, Info or VBRI frame in front, if any

    // Serialises ReadFrame on the playback thread against SeekMs on the host's thread.
    std::mutex readLock;
    // Seeks waiting for readLock: the playback thread lets them have it before its next
    // frame (a mutex alone may hand it back to the thread frame after frame).
    std::atomic<int32_t> seeksWaiting{0};

    // Start of frame slot 0 or 1 inside the slot area.
    uint8_t *SlotStart(int index) { return m_area + kReservoirRoom + index * kFrameSlotSize; }
    const uint8_t *AreaBegin() const { return m_area; }
    const uint8_t *AreaEnd() const { return m_area + kSlotAreaSize; }

private:
    static constexpr int kNoByte = -1;      // end of file
    static constexpr int kReadFailed = -2;  // read error or no file

    static constexpr uint32_t kReadBufferBytes = 64 * 1024;

    bool FillBuffer(uint64_t offset);
    int ReadByte();
    uint32_t ReadBytes(uint8_t *to, uint32_t count);  // bytes that arrived
    bool SetPosition(uint64_t offset);
    // Reads up to `count` bytes at `offset` without moving the reader, never at or past
    // `end`; the bytes that arrived.
    uint32_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count, uint64_t end) const;
    bool WordAt(uint64_t offset, uint32_t &word) const;
    void LocateEndTags();
    int FindStream();
    bool AcceptAsFirst(uint64_t offset, uint32_t w, bool atDataStart) const;
    void ReadVbrHeader(uint64_t offset, uint32_t w);
    // A header of this stream: usable, and the stream's version, layer, protection and
    // sampling frequency.
    bool Matches(uint32_t w) const { return MatchesKey(m_streamKey, w); }
    static bool MatchesKey(uint32_t key, uint32_t w) {
        return (w & kStreamKeyMask) == key && IsUsableHeader(w);
    }
    bool FollowedByFrame(uint64_t offset, uint32_t w) const;
    // Files of different sampling rates joined into one: a usable header of the same
    // layer and protection as the stream of `key` but another rate (or MPEG version),
    // standing where the last frame ended and confirmed by the frames after it.
    bool IsRateChange(uint32_t key, uint64_t offset, uint32_t w) const;
    void PrimeReservoir(const FrameHeader &h);
    int ParseHeader(FrameHeader &h, uint32_t w);
    int ReadFrameData(FrameHeader &h);
    void Publish(const FrameHeader &h);
    StreamInfo InfoOf(const FrameHeader &h) const;

    std::unique_ptr<platform::ReadOnlyFile> m_file;
    // Sequential reads go through this buffer of the file's bytes from m_bufferStart.
    std::unique_ptr<uint8_t[]> m_buffer{new uint8_t[kReadBufferBytes]};
    uint64_t m_bufferStart = 0;
    uint32_t m_bufferBytes = 0;
    uint64_t m_position = 0;      // file offset of the next byte the reader takes
    bool m_atEnd = false;         // a read met the end of the audio data
    bool m_readFailed = false;    // the system reported a read error
    bool m_lastParseOk = false;   // lastHeaderWord was accepted (not rejected)
    bool m_noStream = false;      // the search found no stream: nothing to play
    uint32_t m_streamKey = 0;     // kStreamKeyMask bits of the stream; 0 before it is found
    uint32_t m_firstStreamKey = 0;  // the same for the first frame (the rate may change)
    std::atomic<uint32_t> m_published{0};
    std::atomic<uint32_t> m_frameTotal{0};  // audio frames in the file; 0 not known
    std::vector<uint32_t> m_frameOffsets;
    bool m_indexBuilt = false;
    uint8_t m_tagRecord[128] = {};
    alignas(16) uint8_t m_area[kSlotAreaSize] = {};
};

// The stream of the open file, or null.
extern InputStream *Stream;

}  // namespace taramil
