// The open MPEG audio file: its size, its ID3v1 tag, the two alternating frame slots,
// and the bit cursor over the current frame that every layer decoder reads with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "input/frame_header.h"

namespace taramil {

struct EngineState;

// Frame data after the 4-byte header never exceeds this many bytes.
constexpr uint32_t kFrameSlotSize = 2304;

class InputStream {
public:
    // Opens engine->inputFilename and reads its size and tag area. Failures record
    // ERR_Stream in the engine; the object still exists and every later read fails.
    explicit InputStream(EngineState *engine);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // Frame reader: 1 frame ready, 0 no frame, -2 end of file reached while reading.
    int ReadFrame(FrameHeader &h);
    uint32_t FrameCount(const FrameHeader &h) const;
    uint32_t LengthMs(const FrameHeader &h) const;
    uint32_t PositionMs(const FrameHeader &h, const EngineState &engine) const;
    bool SeekMs(FrameHeader &h, uint32_t ms);
    uint32_t Bitrate(const FrameHeader &h) const;  // bits per second

    void Rewind();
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
    std::FILE *file = nullptr;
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

    // Serialises ReadFrame on the playback thread against SeekMs on the host's thread.
    std::mutex readLock;
};

// The stream of the open file, or null.
extern InputStream *Stream;

}  // namespace taramil
