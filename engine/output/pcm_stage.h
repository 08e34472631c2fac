// The PCM staging block: every decoder writes its time slots into it, and it is handed
// on to the output sink whenever it is full.
#pragma once

#include <cstdint>
#include <memory>

namespace taramil {

// Where full blocks of PCM go.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    // Takes `count` bytes of 16-bit stereo PCM. False when the block was dropped.
    virtual bool WriteBlock(const uint8_t *data, uint32_t count) = 0;
};

class PcmStage {
public:
    // Bytes one time slot adds (32 stereo 16-bit sample frames).
    static constexpr uint32_t kSlotBytes = 128;
    // The largest block made: 16 MB, about 95 s of 44.1 kHz stereo. A host's larger
    // block size fails the allocation (a memory error) instead of wrapping its size.
    static constexpr uint32_t kMaxBlockBytes = 16u << 20;

    // A block of `blockSize` bytes plus room for one time slot. The slot that brings the
    // fill to or past the block size is written whole before the block is handed on, so
    // a size that is not a multiple of 128 never makes a decoder write past the block.
    // False when the memory cannot be had (the previous block is gone then too).
    bool Allocate(uint32_t blockSize);
    void Release();
    bool Allocated() const { return m_block != nullptr; }
    uint32_t BlockSize() const { return m_blockSize; }
    uint32_t Fill() const { return m_fill; }
    const uint8_t *Data() const { return m_block.get(); }

    // Where the next time slot goes.
    uint8_t *SlotOutput() { return m_block.get() + m_fill; }
    // After each time slot of `step` bytes: the block is handed on as soon as it holds
    // the block size or more.
    void AfterSlot(uint32_t step) {
        m_fill += step;
        if (m_fill >= m_blockSize) Flush();
    }
    // Hands what the block holds to the sink (when there is one) and empties it. False
    // when the sink dropped it.
    bool Flush();
    // Empties the block without handing it on (the samples belong to a position that
    // playback has left).
    void Discard() { m_fill = 0; }

    void SetSink(BlockSink *sink) { m_sink = sink; }
    BlockSink *Sink() const { return m_sink; }

private:
    std::unique_ptr<uint8_t[]> m_block;
    uint32_t m_blockSize = 0;
    uint32_t m_fill = 0;
    BlockSink *m_sink = nullptr;  // not owned
};

}  // namespace taramil
