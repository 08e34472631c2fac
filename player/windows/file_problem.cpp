#include "file_problem.h"

#include "engine_entry_points.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A playlist names audio files rather than holding audio: M3U (also the UTF-8 M3U8)
// and PLS, known by their name or by their first line.
bool LooksLikePlaylist(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8") ||
        suffix == QLatin1String("pls"))
        return true;
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly))
        return false;
    QByteArray start = handle.read(16).trimmed().toLower();
    if (start.startsWith("\xef\xbb\xbf")) // a UTF-8 byte order mark
        start = start.mid(3);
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
    const QFileInfo info(file);
    if (!info.exists())
        return NotFound;
    if (info.isDir())
        return Folder;
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly))
        return NotReadable;
    handle.close();
    if (LooksLikePlaylist(file))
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
    if (kind == Url || engineMessage.isEmpty())
        return QStringLiteral("%1: %2").arg(name, Reason(kind));
    if (kind == None)
        return QStringLiteral("%1: %2").arg(name, engineMessage);
    return QStringLiteral("%1: %2 (%3)").arg(name, Reason(kind), engineMessage);
}
