// The frame slots and the bit cursor over the current frame's data. Frames are read
// alternately into two slots; every layer decoder reads the current one bit field by
// bit field, and the Layer III decoder copies the tail of the previous frame in front
// of the current frame's main data, so its bit reservoir is one run of bytes.
#pragma once

#include <cstdint>

namespace taramil {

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

// The Layer III bit reservoir reaches at most this many bytes back.
constexpr int kReservoirReach = 511;

class BitReader {
public:
    BitReader() { Reset(); }
    BitReader(const BitReader &) = delete;
    BitReader &operator=(const BitReader &) = delete;

    // A fresh pair of slots: the next frame goes into slot 0, the cursor stands where
    // it stands before the first frame of a file.
    void Reset();

    // Moves on to the next frame of `length` data bytes: the current frame becomes the
    // previous one, and the data goes into the other slot, whose start is returned. The
    // cursor is not moved (see StartOfFrame).
    uint8_t *BeginFrame(uint32_t length);
    // The cursor at the first byte of the current frame's data.
    void StartOfFrame() {
        bytePointer = currentFrame;
        bitOffset = 0;
    }
    // The cursor at `bytes`, a buffer of the caller's that holds at least eight readable
    // bytes past anything read (the decoders read 64-bit windows; tests and tools).
    void PointAt(const uint8_t *bytes) {
        bytePointer = bytes;
        bitOffset = 0;
    }

    // Each read takes a fixed two- or three-byte window at bytePointer and uses shifts
    // only: the frame slots keep readable bytes after every frame's data.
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
    // Bits read since `start` (a byte the cursor stood on at bit 0).
    int64_t BitsSince(const uint8_t *start) const {
        return int64_t(bytePointer - start) * 8 + bitOffset;
    }

    // Layer III: puts the last n bytes (0..511) of the previous frame's data directly in
    // front of the current frame's main data (which starts sideInfoLength bytes into the
    // frame) and sets the cursor to the first of them.
    void RestoreReservoir(int n);

    // Start of frame slot 0 or 1 inside the slot area.
    uint8_t *SlotStart(int index) { return m_area + kReservoirRoom + index * kFrameSlotSize; }
    const uint8_t *AreaBegin() const { return m_area; }
    const uint8_t *AreaEnd() const { return m_area + kSlotAreaSize; }

    int32_t bitOffset = 0;               // 0..7, 0 is the most significant bit
    const uint8_t *bytePointer = nullptr;
    uint8_t *currentFrame = nullptr;     // data of the current frame (after its header)
    uint8_t *previousFrame = nullptr;    // data of the frame before it
    uint32_t dataLength = 0;             // bytes of the current frame after its header
    uint32_t prevDataLength = 0;
    uint32_t sideInfoLength = 0;         // Layer III side information, CRC word included
    int32_t slot = 0;                    // the slot the next frame goes into

private:
    alignas(16) uint8_t m_area[kSlotAreaSize] = {};
};

}  // namespace taramil
