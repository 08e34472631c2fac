// Files over the Windows file API: reads and header patches at explicit offsets through
// an OVERLAPPED offset on a synchronous handle, appends at the handle's own position.
#include "platform/file_access.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <new>

namespace taramil::platform {

std::atomic<FileStallHook> FileStallHookForTests{nullptr};

namespace {

// ReadFile and WriteFile take a 32-bit count: larger transfers go in pieces of 1 GiB.
constexpr size_t kMaxTransfer = size_t(1) << 30;

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool IsFolder(const char *path) {
    const DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system's answer to a failed CreateFileA. A folder cannot be opened as a file and
// answers "access denied"; it is told apart from a file the user may not read.
FileError FromLastError(DWORD code, const char *path) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return FileError::NotFound;
    case ERROR_ACCESS_DENIED:
        return IsFolder(path) ? FileError::NotRegular : FileError::NoAccess;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return FileError::NoAccess;
    case ERROR_PIPE_BUSY:
    case ERROR_BAD_PIPE: return FileError::NotRegular;
    default: return FileError::Failed;
    }
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const char *path, FileError &error) {
    error = FileError::Failed;
    if (path == nullptr || *path == '\0') {
        error = FileError::NotFound;
        return nullptr;
    }
    // Opening a pipe's client end never waits: without a free instance CreateFileA
    // fails at once, and with one the type test below refuses it before any read.
    const HANDLE handle = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                       nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = FromLastError(::GetLastError(), path);
        return nullptr;
    }
    // Only a file on a disk: devices (CON, NUL, COM1), pipes and sockets are refused, and
    // so is a folder (reachable only with backup semantics, checked all the same).
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    if (::GetFileType(handle) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !::GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
        error = FileError::NotRegular;
        ::CloseHandle(handle);
        return nullptr;
    }
    std::unique_ptr<ReadOnlyFile> file(new (std::nothrow) ReadOnlyFile);
    if (!file) {
        ::CloseHandle(handle);
        return nullptr;
    }
    file->m_handle = reinterpret_cast<intptr_t>(handle);
    file->m_size = uint64_t(size.QuadPart);
    error = FileError::None;
    return file;
}

uint64_t ReadOnlyFile::CurrentSize() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(AsHandle(m_handle), &size) || size.QuadPart < 0) return m_size;
    return uint64_t(size.QuadPart);
}

// Holes are not looked for here: every byte counts as stored.
uint64_t ReadOnlyFile::NextData(uint64_t offset) const { return offset; }
uint64_t ReadOnlyFile::NextHole(uint64_t) const { return m_size; }

ReadOnlyFile::~ReadOnlyFile() {
    if (m_handle != -1) ::CloseHandle(AsHandle(m_handle));
}

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void *to, size_t count) const {
    PassFileStallPoint(FileOperation::kRead, offset);
    size_t done = 0;
    auto *bytes = static_cast<uint8_t *>(to);
    while (done < count) {
        // The offset goes with each read, so concurrent readers of one handle never
        // disturb each other (the handle's own position is not used).
        OVERLAPPED where = At(offset + done);
        const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
        DWORD got = 0;
        if (!::ReadFile(AsHandle(m_handle), bytes + done, want, &got, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return done > 0 ? int64_t(done) : -1;
        }
        if (got == 0) break;  // end of the file
        done += got;
    }
    return int64_t(done);
}

std::unique_ptr<WriteOnlyFile> WriteOnlyFile::Create(const char *path, FileError &error) {
    error = FileError::Failed;
    if (path == nullptr || *path == '\0') {
        error = FileError::NotFound;
        return nullptr;
    }
    if (IsFolder(path)) {
        error = FileError::NotRegular;
        return nullptr;
    }
    // Opening a pipe's client end never waits (see ReadOnlyFile::Open); a device (NUL,
    // CON, COM1) or a pipe is refused by the type test before anything is written.
    const HANDLE handle = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = FromLastError(::GetLastError(), path);
        return nullptr;
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        error = FileError::NotRegular;
        ::CloseHandle(handle);
        return nullptr;
    }
    std::unique_ptr<WriteOnlyFile> file(new (std::nothrow) WriteOnlyFile);
    if (!file) {
        ::CloseHandle(handle);
        return nullptr;
    }
    file->m_handle = reinterpret_cast<intptr_t>(handle);
    error = FileError::None;
    return file;
}

WriteOnlyFile::~WriteOnlyFile() { Close(); }

bool WriteOnlyFile::Append(const void *data, size_t count, size_t &written) {
    PassFileStallPoint(FileOperation::kWrite, m_end);
    // Sequential writes at the handle's own position (the header patch at the end writes
    // at its offset).
    written = 0;
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (written < count) {
        const DWORD want = static_cast<DWORD>(std::min(count - written, kMaxTransfer));
        DWORD put = 0;
        if (!::WriteFile(AsHandle(m_handle), bytes + written, want, &put, nullptr) || put == 0) {
            m_end += written;
            return false;
        }
        written += put;
    }
    m_end += written;
    return true;
}

bool WriteOnlyFile::WriteAt(uint64_t offset, const void *data, size_t count) {
    PassFileStallPoint(FileOperation::kWrite, offset);
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t done = 0;
    bool ok = true;
    while (ok && done < count) {
        OVERLAPPED where = At(offset + done);
        const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
        DWORD put = 0;
        ok = ::WriteFile(AsHandle(m_handle), bytes + done, want, &put, &where) && put > 0;
        done += put;
    }
    // A write with an offset on a synchronous handle moves the handle's position as
    // well; the next Append goes on at the end all the same.
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(m_end);
    return ::SetFilePointerEx(AsHandle(m_handle), end, nullptr, FILE_BEGIN) && ok;
}

bool WriteOnlyFile::Truncate(uint64_t size) {
    m_end = size;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFilePointerEx(AsHandle(m_handle), to, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(AsHandle(m_handle));
}

bool WriteOnlyFile::Close() {
    if (m_handle == -1) return true;
    const HANDLE handle = AsHandle(m_handle);
    m_handle = -1;
    return ::CloseHandle(handle) != 0;
}

bool RemoveFile(const char *path) { return path != nullptr && ::DeleteFileA(path) != 0; }

}  // namespace taramil::platform
