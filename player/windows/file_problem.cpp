#include "file_problem.h"

#include "engine_entry_points.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A playlist names audio files rather than holding audio: M3U (also the UTF-8 M3U8)
// and PLS, known by their name or by their first line.
bool HasPlaylistName(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8") ||
           suffix == QLatin1String("pls");
}

// The first bytes of a regular file. Opened without blocking: between the look at the
// name and the open, the name may have become a FIFO, which is then not waited on.
QByteArray FirstBytes(const QByteArray &name, int count)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(count);
        ssize_t got = 0;
        do {
            got = ::read(fd, bytes.data(), size_t(count));
        } while (got < 0 && errno == EINTR);
        bytes.resize(got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    return bytes;
}

bool StartsLikePlaylist(const QByteArray &name)
{
    QByteArray start = FirstBytes(name, 16).trimmed().toLower();
    if (start.startsWith("\xef\xbb\xbf")) // a UTF-8 byte order mark
        start = start.mid(3).trimmed();
    return start.startsWith("#extm3u") || start.startsWith("[playlist]");
}

} // namespace

bool TFileProblem::IsUrl(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return scheme.match(text).hasMatch();
}

TFileProblem::TKind TFileProblem::Find(const QString &file)
{
    if (IsUrl(file))
        return Url;
    if (file.isEmpty() || file.contains(QChar(0)))
        return NotFound;
    const QByteArray name = QFile::encodeName(file);
    struct stat info {};
    // What the name leads to (a link is followed); a link to nothing is not found.
    if (::stat(name.constData(), &info) != 0)
        return errno == EACCES ? NotReadable : NotFound;
    if (S_ISDIR(info.st_mode))
        return Folder;
    if (S_ISFIFO(info.st_mode))
        return Fifo;
    if (S_ISSOCK(info.st_mode))
        return Socket;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return Device;
    if (::access(name.constData(), R_OK) != 0)
        return NotReadable;
    if (HasPlaylistName(file) || StartsLikePlaylist(name))
        return Playlist;
    return None;
}

TFileProblem::TKind TFileProblem::AfterRefusal(const QString &file, int engineCode)
{
    const TKind seen = Find(file);
    if (seen == None && engineCode == ERR_Stream)
        return NotMpegAudio;
    return seen;
}

QString TFileProblem::Reason(TKind kind)
{
    switch (kind) {
    case Url:
        return QStringLiteral("a URL; only files on this computer can be played");
    case NotFound:
        return QStringLiteral("not found");
    case NotReadable:
        return QStringLiteral("not readable (no permission)");
    case Folder:
        return QStringLiteral("a folder, not a file");
    case Playlist:
        return QStringLiteral("a playlist (M3U/PLS), not audio");
    case NotMpegAudio:
        return QStringLiteral("not MPEG audio");
    case Fifo:
        return QStringLiteral("a named pipe (FIFO), not a file");
    case Socket:
        return QStringLiteral("a socket, not a file");
    case Device:
        return QStringLiteral("a device, not a file");
    case None:
        break;
    }
    return QString();
}

QString TFileProblem::ShownName(const QString &file)
{
    if (IsUrl(file))
        return file;
    const QString name = QFileInfo(file).fileName();
    return name.isEmpty() ? file : name;
}

QString TFileProblem::Text(const QString &file, TKind kind, const QString &engineMessage)
{
    const QString name = ShownName(file);
    // A reason says more than the engine's "Stream failure!", which is left out then.
    if (kind == None && !engineMessage.isEmpty())
        return QStringLiteral("%1: %2").arg(name, engineMessage);
    return QStringLiteral("%1: %2").arg(name, Reason(kind));
}
