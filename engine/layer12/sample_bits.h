// The cursor of a BitReader held in registers while the samples of one Layer I time slot
// or one Layer II granule are read. Each field is one eight-byte load at the cursor's byte
// and two shifts, so successive fields depend on each other only through the bit count.
// The frame slots (and the decoders' test buffers) keep at least eight readable bytes
// past the last byte a field can end in.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "input/bit_reader.h"

namespace taramil {

class SampleBits {
public:
    explicit SampleBits(const BitReader &in)
        : m_base(in.bytePointer), m_position(uint32_t(in.bitOffset)) {}

    // The next n bits (0..25), most significant first; n = 0 gives 0.
    uint32_t Read(int n) {
        uint64_t window;
        std::memcpy(&window, m_base + (m_position >> 3), sizeof window);
        if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
        const uint32_t value = uint32_t(((window << (m_position & 7)) >> 1) >> (63 - n));
        m_position += uint32_t(n);
        return value;
    }

    // Three consecutive fields of n bits (1..19) from one load.
    void Read3(int n, uint32_t *value) {
        uint64_t window;
        std::memcpy(&window, m_base + (m_position >> 3), sizeof window);
        if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
        window <<= m_position & 7;
        value[0] = uint32_t(window >> (64 - n));
        value[1] = uint32_t((window << n) >> (64 - n));
        value[2] = uint32_t((window << (2 * n)) >> (64 - n));
        m_position += 3 * uint32_t(n);
    }

    // Moves the reader's cursor past everything read here.
    void Store(BitReader &in) const {
        in.bytePointer = m_base + (m_position >> 3);
        in.bitOffset = int32_t(m_position & 7);
    }

private:
    const uint8_t *m_base;
    uint32_t m_position;  // bits from m_base's first bit
};

}  // namespace taramil
