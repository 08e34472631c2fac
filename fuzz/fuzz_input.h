// The fuzzer's bytes read as a series of choices. Each call takes what it needs from the
// front and answers 0 once the bytes run out, so every input, however short, is a whole
// one: a fuzz target never has to refuse an input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace taramil::fuzz {

class FuzzInput {
public:
    explicit FuzzInput(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    uint8_t Byte() { return m_at < m_bytes.size() ? m_bytes[m_at++] : 0; }
    // Big-endian, as the bytes stand.
    uint32_t Word16() { return uint32_t(Byte()) << 8 | Byte(); }
    uint32_t Word32() { return Word16() << 16 | Word16(); }

    // Up to `count` bytes (fewer at the end).
    std::span<const uint8_t> Take(size_t count) {
        const size_t n = std::min(count, Left());
        const std::span<const uint8_t> taken = m_bytes.subspan(m_at, n);
        m_at += n;
        return taken;
    }
    // Everything not taken yet.
    std::span<const uint8_t> Rest() { return Take(Left()); }

    size_t Left() const { return m_bytes.size() - m_at; }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

}  // namespace taramil::fuzz
