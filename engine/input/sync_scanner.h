// Finds the places in a block of bytes where a frame header could start: a 0xFF byte
// followed by a byte whose top three bits are set (the 11 sync bits). Every search for
// frames goes through it: the search for the stream, the resynchronisation after damage,
// the index walk and a seek that lands by estimate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace taramil {

class SyncScanner {
public:
    explicit SyncScanner(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    // The first index at or after `from` where the sync bits start and the whole 4-byte
    // header word lies inside the block; npos when there is none.
    size_t Next(size_t from) const;

    // The index where a search that found nothing may go on in the next block: the last
    // 3 bytes could start a header word that runs past this block.
    size_t ResumeAt() const { return m_bytes.size() < 3 ? 0 : m_bytes.size() - 3; }

    static constexpr size_t npos = size_t(-1);

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace taramil
