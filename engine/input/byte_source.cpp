/*
 * Serves reads at caller-given offsets, forwarding them to an owned file or copying from borrowed
 * memory.
 */
#include "input/byte_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace taramil {

std::unique_ptr<FileByteSource> FileByteSource::Open(const char *path,
                                                     platform::FileError &error) {
    std::unique_ptr<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path, error);
    if (!file) return nullptr;
    // With nothrow a failed allocation yields null, which is then reported through error instead
    // of an exception.
    std::unique_ptr<FileByteSource> source(new (std::nothrow) FileByteSource(std::move(file)));
    if (!source) error = platform::FileError::Failed;
    return source;
}

int64_t FileByteSource::ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const {
    return m_file->ReadAt(offset, to, count);
}

int64_t MemoryByteSource::ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const {
    // Returning here keeps the unsigned subtraction below from wrapping.
    if (offset >= m_bytes.size()) return 0;
    // With 10 bytes held, offset 8 and count 5 give take 2.
    const uint64_t take = std::min<uint64_t>(count, m_bytes.size() - offset);
    std::memcpy(to, m_bytes.data() + offset, size_t(take));
    return int64_t(take);
}

}  // namespace taramil
