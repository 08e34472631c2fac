/*
 * Measures the chain of ID3v2 tags at a file's start by hopping from header to header, and reads a
 * file's last bytes. Both public functions open through OpenRegular, whose descriptor they must
 * close themselves, and read through ReadAt at explicit offsets. Tag bodies are stepped over by
 * arithmetic and never read.
 */
#include "leading_tags.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kHeaderBytes = 10;

// A regular file opened for reading without waiting; -1 for anything else.
int OpenRegular(const QString &file, qint64 *size)
{
    if (file.isEmpty() || file.contains(QChar(0)))
        return -1;
    const QByteArray name = QFile::encodeName(file);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    // Asks the open descriptor, not the path, so the answer holds for the very file read
    // afterwards.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    *size = qint64(info.st_size);
    return fd;
}

// Gives fewer than `count` bytes at the end of the file or on an error, so callers must check the
// result.
qsizetype ReadAt(int fd, char *into, qsizetype count, qint64 offset)
{
    qsizetype done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, size_t(count - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

TLeadingTags MeasureLeadingTags(const QString &file)
{
    TLeadingTags tags;
    const int fd = OpenRegular(file, &tags.FileBytes);
    if (fd < 0)
        return tags;
    tags.Regular = true;
    qint64 at = 0;
    unsigned char header[kHeaderBytes];
    while (ReadAt(fd, reinterpret_cast<char *>(header), kHeaderBytes, at) == kHeaderBytes) {
        // "ID3", a version and revision other than 0xFF, flags, and a size in four bytes
        // of seven bits.
        if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || header[3] == 0xff ||
            header[4] == 0xff || ((header[6] | header[7] | header[8] | header[9]) & 0x80) != 0)
            break;
        // The bytes 00 00 02 01 give 2 * 128 + 1 = 257; the next header is then sought 267 bytes
        // on, or 277 with a footer.
        const qint64 body = (qint64(header[6]) << 21) | (qint64(header[7]) << 14) |
                            (qint64(header[8]) << 7) | qint64(header[9]);
        const qint64 footer = (header[5] & 0x10) ? kHeaderBytes : 0;
        at += kHeaderBytes + body + footer;
        ++tags.Count;
        if (at > kMaxLeadingTagBytes || tags.Count > kMaxLeadingTags) {
            tags.TooLarge = true;
            break;
        }
    }
    tags.Bytes = at;
    ::close(fd);
    return tags;
}

QByteArray ReadFileTail(const QString &file, int count)
{
    qint64 size = 0;
    const int fd = OpenRegular(file, &size);
    if (fd < 0 || count <= 0) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    const qint64 want = qMin<qint64>(count, size);
    QByteArray bytes(qsizetype(want), '\0');
    // If the file shrank after it was measured, the read is short and the zero filling is cut off.
    bytes.resize(ReadAt(fd, bytes.data(), bytes.size(), size - want));
    ::close(fd);
    return bytes;
}
