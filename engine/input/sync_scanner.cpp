#include "input/sync_scanner.h"

#include <cstring>

namespace taramil {

// memchr finds the 0xFF bytes at memory speed; most of them in audio data are followed
// by a byte without the sync bits and are passed over at once.
size_t SyncScanner::Next(size_t from) const {
    if (m_bytes.size() < 4) return npos;
    const uint8_t *const base = m_bytes.data();
    const uint8_t *const last = base + (m_bytes.size() - 3);  // the last start of a word
    for (const uint8_t *p = base + from; p < last; ++p) {
        p = static_cast<const uint8_t *>(std::memchr(p, 0xFF, size_t(last - p)));
        if (p == nullptr) return npos;
        if ((p[1] & 0xE0) == 0xE0) return size_t(p - base);
    }
    return npos;
}

}  // namespace taramil
