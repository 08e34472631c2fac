// Byte sources of the decoding library: a program's read and seek functions, and a
// wrapper that remembers whether any read of the source it wraps failed (the frame
// reader takes a failed read for the end of the data; the library tells them apart).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "input/byte_source.h"
#include "taramil2_decoder.h"

namespace taramil {

// A seekable stream behind the program's callbacks. Reads name their offset: each moves
// the stream there first when it is elsewhere. The frame index may read on a thread of
// its own, so the reads are taken one at a time.
class CallbackByteSource final : public ByteSource {
public:
    // Null when the stream's size cannot be found (a seek to its end failed) or memory
    // runs out; `failed` tells the first from the second.
    static std::unique_ptr<CallbackByteSource> Open(const taramil2dec_io &io, void *user, bool &failed);
    uint64_t Size() const override { return m_size; }
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override;

    // Reads a stream that cannot seek to its end into `bytes`. False on a failed read
    // (`outOfMemory` false) or when memory runs out (`outOfMemory` true).
    static bool ReadAll(const taramil2dec_io &io, void *user, std::vector<uint8_t> &bytes,
                        bool &outOfMemory);

private:
    CallbackByteSource(const taramil2dec_io &io, void *user, uint64_t size)
        : m_io(io), m_user(user), m_size(size) {}

    taramil2dec_io m_io;
    void *m_user;
    uint64_t m_size;
    mutable std::mutex m_mutex;       // one read at a time
    mutable uint64_t m_position = 0;  // where the stream stands (under m_mutex)
    mutable bool m_positionKnown = false;
};

// A stream without end (a pipe, a socket, internet radio) behind the program's read
// function: read as the decoder needs its bytes, keeping only the last kKeepBehind bytes
// read and what the reads look ahead at, so memory stays bounded however long it runs.
// Its size is unknown: Size() is a figure no stream reaches, and reads far past what has
// arrived (a search for tags at the end) find nothing. With an ICY interval (the
// icy-metaint of a SHOUTcast or Icecast stream), the metadata block after every
// `icyInterval` bytes of audio is taken out, and its StreamTitle kept.
class StreamByteSource final : public ByteSource {
public:
    static constexpr uint64_t kUnknownSize = uint64_t(1) << 62;
    static constexpr uint64_t kKeepBehind = 2u << 20;
    // Reads further ahead than this past the bytes that have arrived find nothing.
    static constexpr uint64_t kMostAhead = 64u << 20;

    StreamByteSource(const taramil2dec_io &io, void *user, uint32_t icyInterval)
        : m_io(io), m_user(user), m_icyInterval(icyInterval), m_icyLeft(icyInterval) {}
    uint64_t Size() const override { return kUnknownSize; }
    uint64_t CurrentSize() const override;
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override;

    // The last StreamTitle of the ICY metadata (UTF-8), and how many times it changed.
    std::string Title() const;
    uint64_t TitleChanges() const;
    // Bytes held now (the window kept), for the tests' bound.
    size_t Held() const;

private:
    // Reads from the program until the bytes reach `upTo` (or the stream ends or fails);
    // bytes before `keepFrom` may be dropped.
    void Fill(uint64_t upTo, uint64_t keepFrom) const;
    void Append(const uint8_t *bytes, size_t n) const;
    void TakeMetadata() const;

    taramil2dec_io m_io;
    void *m_user;
    const uint32_t m_icyInterval;
    mutable std::mutex m_mutex;
    mutable std::vector<uint8_t> m_window;  // bytes from m_windowStart on
    mutable uint64_t m_windowStart = 0;
    mutable bool m_ended = false;
    mutable bool m_failed = false;
    mutable uint32_t m_icyLeft;          // audio bytes before the next metadata block
    mutable uint32_t m_metadataLeft = 0;  // bytes of the block being taken out
    mutable std::string m_metadata;
    mutable std::string m_title;
    mutable uint64_t m_titleChanges = 0;
};

// Passes reads to the source it owns and notes a failed one.
class WatchedByteSource final : public ByteSource {
public:
    explicit WatchedByteSource(std::unique_ptr<ByteSource> inner) : m_inner(std::move(inner)) {}
    uint64_t Size() const override { return m_inner->Size(); }
    uint64_t CurrentSize() const override { return m_inner->CurrentSize(); }
    uint64_t NextData(uint64_t offset) const override { return m_inner->NextData(offset); }
    uint64_t NextHole(uint64_t offset) const override { return m_inner->NextHole(offset); }
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override {
        const int64_t got = m_inner->ReadAt(offset, to, count);
        if (got < 0) m_failed.store(true, std::memory_order_relaxed);
        return got;
    }
    bool Failed() const { return m_failed.load(std::memory_order_relaxed); }
    void ClearFailure() { m_failed.store(false, std::memory_order_relaxed); }

private:
    std::unique_ptr<ByteSource> m_inner;
    mutable std::atomic<bool> m_failed{false};
};

// Reads through a source owned elsewhere (a second reader over the same bytes).
class BorrowedByteSource final : public ByteSource {
public:
    explicit BorrowedByteSource(const ByteSource &inner) : m_inner(inner) {}
    uint64_t Size() const override { return m_inner.Size(); }
    uint64_t CurrentSize() const override { return m_inner.CurrentSize(); }
    uint64_t NextData(uint64_t offset) const override { return m_inner.NextData(offset); }
    uint64_t NextHole(uint64_t offset) const override { return m_inner.NextHole(offset); }
    int64_t ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const override {
        return m_inner.ReadAt(offset, to, count);
    }

private:
    const ByteSource &m_inner;
};

}  // namespace taramil
