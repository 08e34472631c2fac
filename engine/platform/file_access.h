// Files, as the engine needs them: an input file read at any offset, and an output file
// written front to back whose header is patched at the end. The header is
// backend-neutral; file_access_posix.cpp implements it on POSIX systems and
// file_access_win32.cpp with the Windows file API.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace taramil::platform {

enum class FileError {
    None = 0,
    NotFound,    // no such file, or a folder on its path is missing
    NoAccess,    // permission denied
    NotRegular,  // a folder, a device, a pipe or a socket: nothing to read frames from
    Failed,      // any other failure of the system
};

// A stand-in for a file system that stalls (a frozen disk, a hung network mount), for
// tests: when set, it is called on the calling thread before every read of a
// ReadOnlyFile and every write of a WriteOnlyFile, with the file offset, and may hold
// the call up as long as it likes. Null in programs, where it costs one load per call.
enum class FileOperation { kRead, kWrite };
using FileStallHook = void (*)(FileOperation operation, uint64_t offset);
extern std::atomic<FileStallHook> FileStallHookForTests;

inline void PassFileStallPoint(FileOperation operation, uint64_t offset) {
    if (const FileStallHook hook = FileStallHookForTests.load(std::memory_order_acquire))
        hook(operation, offset);
}

// A regular file opened for reading. Reads name their offset, so one reader may look
// ahead while another streams; nothing is shared between calls.
class ReadOnlyFile {
public:
    // Opens `path` for reading when it names a regular file. Never waits for a writer
    // (a pipe without one is refused at once, not opened).
    static std::unique_ptr<ReadOnlyFile> Open(const char *path, FileError &error);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Size in bytes, taken at the open.
    uint64_t Size() const { return m_size; }
    // Size in bytes now: less than Size() when the file was cut short since the open.
    // One call of the system; Size() when it cannot tell.
    uint64_t CurrentSize() const;

    // Reads up to `count` bytes at `offset`. Returns the bytes that arrived (fewer than
    // asked only at the end of the file), or -1 on a read error.
    int64_t ReadAt(uint64_t offset, void *to, size_t count) const;

    // A sparse file's holes read as zeros without being stored. The first offset at or
    // after `offset` that is not in a hole (Size() when only a hole follows), and the
    // first that is in one (Size() when none follows). Where the system cannot tell,
    // every byte counts as stored: `offset` and Size().
    uint64_t NextData(uint64_t offset) const;
    uint64_t NextHole(uint64_t offset) const;

private:
    ReadOnlyFile() = default;
    intptr_t m_handle = -1;  // descriptor or system handle
    uint64_t m_size = 0;
};

// A regular file created (or emptied, when it exists) for writing.
class WriteOnlyFile {
public:
    // Anything but a regular file (a folder, a device, a pipe with or without a reader,
    // a socket) is refused at once with NotRegular: a write there could wait for ever.
    static std::unique_ptr<WriteOnlyFile> Create(const char *path, FileError &error);
    ~WriteOnlyFile();
    WriteOnlyFile(const WriteOnlyFile &) = delete;
    WriteOnlyFile &operator=(const WriteOnlyFile &) = delete;

    // Appends `count` bytes; `written` tells how many reached the file (all of them on
    // success). False on a write error (a full disk, say).
    bool Append(const void *data, size_t count, size_t &written);
    // Writes `count` bytes at `offset` without moving the end the next Append writes at.
    bool WriteAt(uint64_t offset, const void *data, size_t count);
    // Cuts the file to `size` bytes, or lengthens it with zero bytes (stored as a hole
    // where the file system can); the next Append writes there.
    bool Truncate(uint64_t size);
    // Closes the file: false when the system reports an error at the close (data that
    // could not be stored after all).
    bool Close();

private:
    WriteOnlyFile() = default;
    intptr_t m_handle = -1;
    uint64_t m_end = 0;  // where the next Append writes
};

// Removes the file `path` names (a file this process created and no longer wants).
// False when it cannot be removed.
bool RemoveFile(const char *path);

}  // namespace taramil::platform
