// The PCM staging block: the frames' PCM is gathered into it one time slot at a time, and
// its owner hands it to the output sink whenever it is full.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace taramil {

class PcmStage {
public:
    // Bytes one time slot adds (32 stereo 16-bit sample frames).
    static constexpr uint32_t kSlotBytes = 128;
    // The largest block made: 16 MB, about 95 s of 44.1 kHz stereo. A host's larger
    // block size fails the allocation (a memory error) instead of wrapping its size.
    static constexpr uint32_t kMaxBlockBytes = 16u << 20;

    // A block of `blockSize` bytes plus room for one time slot. The slot that brings the
    // fill to or past the block size is taken whole, so a block may hold up to 127 bytes
    // more than the block size and a size that is not a multiple of 128 loses nothing.
    // False when the memory cannot be had (the previous block is gone then too).
    bool Allocate(uint32_t blockSize);
    void Release();
    bool Allocated() const { return m_block != nullptr; }
    uint32_t BlockSize() const { return m_blockSize; }
    uint32_t Fill() const { return m_fill; }
    const uint8_t *Data() const { return m_block.get(); }
    // The block holds the block size or more: it is due to be handed on.
    bool Full() const { return m_block && m_fill >= m_blockSize; }

    // Takes whole time slots of `pcm` until the block is full or `pcm` is used up, and
    // gives the bytes taken (a multiple of 128, 0 when full or not allocated).
    uint32_t Append(std::span<const uint8_t> pcm);
    // Empties the block (handed on, or belonging to a position that playback has left).
    void Discard() { m_fill = 0; }

private:
    std::unique_ptr<uint8_t[]> m_block;
    uint32_t m_blockSize = 0;
    uint32_t m_fill = 0;
};

}  // namespace taramil
