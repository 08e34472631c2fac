#include "decoder_api/callback_byte_source.h"

#include <new>

namespace taramil {

std::unique_ptr<CallbackByteSource> CallbackByteSource::Open(const taramil2dec_io &io, void *user,
                                                             bool &failed) {
    failed = true;
    const int64_t size = io.seek(user, 0, 2);
    if (size < 0 || io.seek(user, 0, 0) != 0) return nullptr;
    failed = false;
    std::unique_ptr<CallbackByteSource> source(new (std::nothrow) CallbackByteSource(io, user, uint64_t(size)));
    if (source) source->m_positionKnown = true;  // at 0
    return source;
}

int64_t CallbackByteSource::ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (offset >= m_size) return 0;
    if (!m_positionKnown || m_position != offset) {
        m_positionKnown = false;
        if (offset > uint64_t(INT64_MAX) || m_io.seek(m_user, int64_t(offset), 0) != int64_t(offset))
            return -1;
        m_position = offset;
        m_positionKnown = true;
    }
    uint32_t got = 0;
    while (got < count) {
        const long n = m_io.read(m_user, to + got, count - got);
        if (n < 0 || size_t(n) > count - got) {
            m_positionKnown = false;
            return -1;
        }
        if (n == 0) break;
        got += uint32_t(n);
        m_position += uint64_t(n);
    }
    return got;
}

bool CallbackByteSource::ReadAll(const taramil2dec_io &io, void *user, std::vector<uint8_t> &bytes,
                                 bool &outOfMemory) {
    outOfMemory = false;
    constexpr size_t kChunk = 64 * 1024;
    size_t filled = 0;
    try {
        for (;;) {
            if (bytes.size() - filled < kChunk) bytes.resize(filled + kChunk);
            const long n = io.read(user, bytes.data() + filled, kChunk);
            if (n < 0 || size_t(n) > kChunk) return false;
            if (n == 0) break;
            filled += size_t(n);
        }
        bytes.resize(filled);
        bytes.shrink_to_fit();
    } catch (const std::bad_alloc &) {
        outOfMemory = true;
        return false;
    }
    return true;
}

}  // namespace taramil
