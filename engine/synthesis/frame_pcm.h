// The PCM of one frame, as the synthesis writes it: 16-bit stereo sample frames,
// interleaved and little-endian, one time slot (32 sample frames, 128 bytes) after the
// other. The frame decoders fill it; their caller takes the samples from it.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "synthesis/synthesizer.h"

namespace taramil {

class FramePcm {
public:
    // 36 time slots: a Layer II or MPEG-1 Layer III frame (1152 sample frames).
    static constexpr uint32_t kMaxSlots = 36;
    static constexpr uint32_t kCapacity = kMaxSlots * Synthesizer::kOutputStep;  // bytes

    // Where the next time slot goes. Past the last slot a frame can hold, the slots go
    // to a spare slot and are not kept.
    uint8_t *SlotOutput() {
        return m_fill < kCapacity ? m_bytes + m_fill : m_spare;
    }
    void AfterSlot(uint32_t step) {
        if (m_fill < kCapacity) m_fill += step;
    }
    void Clear() { m_fill = 0; }

    uint32_t Fill() const { return m_fill; }
    const uint8_t *Data() const { return m_bytes; }
    std::span<const uint8_t> Bytes() const { return {m_bytes, m_fill}; }
    // Interleaved samples, left then right.
    std::span<const int16_t> Samples() const {
        return {reinterpret_cast<const int16_t *>(m_bytes), m_fill / 2};
    }

private:
    alignas(16) uint8_t m_bytes[kCapacity] = {};
    alignas(16) uint8_t m_spare[Synthesizer::kOutputStep] = {};
    uint32_t m_fill = 0;
};

}  // namespace taramil
