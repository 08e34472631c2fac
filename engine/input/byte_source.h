// Where the bytes of an MPEG audio stream come from: a file, or a block of memory the
// caller owns. Every read names its offset, so the frame reader can look ahead (to
// confirm a header by the one after it) while it streams.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/file_access.h"

namespace taramil {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes in the source, as it was opened.
    virtual uint64_t Size() const = 0;
    // Bytes in the source now: fewer than Size() when a file was cut short since.
    virtual uint64_t CurrentSize() const { return Size(); }
    // Reads up to `count` bytes at `offset`: the bytes that arrived (fewer than asked
    // only at the end of the source), or -1 on a read error.
    virtual int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const = 0;
    // Holes of a sparse file (zeros that are not stored): the first offset at or after
    // `offset` outside a hole, and the first inside one. By default there are none.
    virtual uint64_t NextData(uint64_t offset) const { return offset; }
    virtual uint64_t NextHole(uint64_t) const { return Size(); }
};

// A regular file opened for reading.
class FileByteSource final : public ByteSource {
public:
    // Null when `path` names no regular file that can be read; `error` tells why.
    static std::unique_ptr<FileByteSource> Open(const char *path, platform::FileError &error);
    uint64_t Size() const override { return m_file->Size(); }
    uint64_t CurrentSize() const override { return m_file->CurrentSize(); }
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override;
    uint64_t NextData(uint64_t offset) const override { return m_file->NextData(offset); }
    uint64_t NextHole(uint64_t offset) const override { return m_file->NextHole(offset); }

private:
    explicit FileByteSource(std::unique_ptr<platform::ReadOnlyFile> file) : m_file(std::move(file)) {}
    std::unique_ptr<platform::ReadOnlyFile> m_file;
};

// Bytes in memory, borrowed: the caller keeps them alive and unchanged while the source
// is in use.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override;

private:
    std::span<const uint8_t> m_bytes;
};

}  // namespace taramil
