// Files over POSIX descriptors: pread/pwrite at explicit offsets, no shared position.
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace taramil::platform {

std::atomic<FileStallHook> FileStallHookForTests{nullptr};

namespace {

FileError FromErrno(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR: return FileError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return FileError::NoAccess;
    case EISDIR:
    case ENXIO: return FileError::NotRegular;
    default: return FileError::Failed;
    }
}

// Opens `path` with `flags` when it names a regular file: the descriptor, or -1 with
// `error` set. The open is non-blocking, so that a pipe never holds the caller in open()
// (without a writer, or a reader, it fails at once or is refused by the type test); a
// regular file ignores the flag, which is then cleared.
int OpenRegular(const char *path, int flags, struct stat &st, FileError &error) {
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = FromErrno(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = FileError::NotRegular;
        ::close(fd);
        return -1;
    }
    const int now = ::fcntl(fd, F_GETFL);
    if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Open(const char *path, FileError &error) {
    error = FileError::Failed;
    if (path == nullptr) {
        error = FileError::NotFound;
        return nullptr;
    }
    struct stat st {};
    const int fd = OpenRegular(path, O_RDONLY, st, error);
    if (fd < 0) return nullptr;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    std::unique_ptr<ReadOnlyFile> file(new (std::nothrow) ReadOnlyFile);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    file->m_handle = fd;
    file->m_size = uint64_t(st.st_size);
    error = FileError::None;
    return file;
}

uint64_t ReadOnlyFile::CurrentSize() const {
    struct stat st {};
    if (::fstat(int(m_handle), &st) != 0 || st.st_size < 0) return m_size;
    return uint64_t(st.st_size);
}

uint64_t ReadOnlyFile::NextData(uint64_t offset) const {
#ifdef SEEK_DATA
    if (offset >= m_size) return offset;
    const off_t at = ::lseek(int(m_handle), off_t(offset), SEEK_DATA);
    if (at >= 0) return std::max(offset, uint64_t(at));
    // Nothing but a hole up to the end; unless the file was cut short since the open:
    // then the read at `offset` is what finds its new end.
    if (errno == ENXIO && CurrentSize() >= m_size) return m_size;
#endif
    return offset;
}

uint64_t ReadOnlyFile::NextHole(uint64_t offset) const {
#ifdef SEEK_HOLE
    if (offset >= m_size) return m_size;
    const off_t at = ::lseek(int(m_handle), off_t(offset), SEEK_HOLE);
    if (at >= 0) return std::clamp(uint64_t(at), offset, m_size);
#endif
    return m_size;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (m_handle >= 0) ::close(int(m_handle));
}

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void *to, size_t count) const {
    PassFileStallPoint(FileOperation::kRead, offset);
    size_t done = 0;
    auto *bytes = static_cast<uint8_t *>(to);
    while (done < count) {
        const ssize_t got = ::pread(int(m_handle), bytes + done, count - done, off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? int64_t(done) : -1;
        }
        if (got == 0) break;  // end of the file
        done += size_t(got);
    }
    return int64_t(done);
}

std::unique_ptr<WriteOnlyFile> WriteOnlyFile::Create(const char *path, FileError &error) {
    error = FileError::Failed;
    if (path == nullptr || *path == '\0') {
        error = FileError::NotFound;
        return nullptr;
    }
    // Looked at before it is opened: opening a device may already do something, and
    // opening a pipe without a reader for writing would wait for one.
    struct stat st {};
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        error = FileError::NotRegular;
        return nullptr;
    }
    // A pipe put in its place meanwhile is refused all the same (see OpenRegular).
    const int fd = OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC, st, error);
    if (fd < 0) return nullptr;
    std::unique_ptr<WriteOnlyFile> file(new (std::nothrow) WriteOnlyFile);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    file->m_handle = fd;
    error = FileError::None;
    return file;
}

WriteOnlyFile::~WriteOnlyFile() { Close(); }

bool WriteOnlyFile::Append(const void *data, size_t count, size_t &written) {
    PassFileStallPoint(FileOperation::kWrite, m_end);
    // Sequential writes at the descriptor's own position (the header patch at the end
    // writes at its offset).
    written = 0;
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (written < count) {
        const ssize_t put = ::write(int(m_handle), bytes + written, count - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            m_end += written;
            return false;
        }
        written += size_t(put);
    }
    m_end += written;
    return true;
}

bool WriteOnlyFile::WriteAt(uint64_t offset, const void *data, size_t count) {
    PassFileStallPoint(FileOperation::kWrite, offset);
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(int(m_handle), bytes + done, count - done, off_t(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

bool WriteOnlyFile::Truncate(uint64_t size) {
    m_end = size;
    const bool cut = ::ftruncate(int(m_handle), off_t(size)) == 0;
    return ::lseek(int(m_handle), off_t(size), SEEK_SET) >= 0 && cut;
}

bool WriteOnlyFile::Close() {
    if (m_handle < 0) return true;
    const int fd = int(m_handle);
    m_handle = -1;
    return ::close(fd) == 0;
}

bool RemoveFile(const char *path) { return path != nullptr && ::unlink(path) == 0; }

}  // namespace taramil::platform
