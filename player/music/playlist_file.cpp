#include "playlist_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>
#include <optional>

namespace {

QString DecodeText(const QByteArray &bytes, TPlaylistFormat format)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(body);
    if (format == TPlaylistFormat::M3u8 || !utf8.hasError())
        return text;
    // The local 8-bit encoding where it reads the bytes (on Linux it is UTF-8 and cannot),
    // else Latin-1, which older Windows players wrote.
    QStringDecoder local(QStringDecoder::System);
    text = local(body);
    if (!local.hasError())
        return text;
    return QString::fromLatin1(body);
}

QStringList Lines(const QString &text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return unified.split(QLatin1Char('\n'));
}

// The entry a playlist line names; none for a line no file can be named by (a file URL
// with an encoded NUL, which would cut the name short where the system is given it).
std::optional<TPlaylistEntry> EntryFor(const QString &line, const QString &folder)
{
    const QString text = line.trimmed();
    if (text.isEmpty() || text.contains(QChar(0)))
        return std::nullopt;
    if (text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (path.isEmpty() || path.contains(QChar(0)))
                return std::nullopt;
            return TPlaylistEntry::ForLocation(QDir::cleanPath(path));
        }
    }
    TPlaylistEntry probe;
    probe.Location = text;
    if (probe.IsUrl())
        return TPlaylistEntry::ForLocation(text);
    auto resolve = [&folder](const QString &path) {
        return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path));
    };
    TPlaylistEntry entry = TPlaylistEntry::ForLocation(resolve(text));
    // Playlists written on Windows separate folders with backslashes, which are ordinary
    // characters in a name here: tried as separators when the name as written is missing.
    if (!entry.Available && text.contains(QLatin1Char('\\'))) {
        QString slashed = text;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        TPlaylistEntry other = TPlaylistEntry::ForLocation(resolve(slashed));
        if (other.Available)
            return other;
    }
    return entry;
}

// "Artist - Title" into its parts; a text without the separator is a title.
void SetDisplayText(TPlaylistEntry &entry, const QString &text)
{
    const QString separator = QStringLiteral(" - ");
    const int at = text.indexOf(separator);
    if (at > 0) {
        entry.Artist = text.left(at).trimmed().left(kMaxTagTextLength);
        entry.Title = text.mid(at + separator.size()).trimmed().left(kMaxTagTextLength);
    } else {
        entry.Title = text.trimmed().left(kMaxTagTextLength);
    }
}

// Seconds as a playlist gives them (whole or with a fraction); negative means unknown.
qint64 LengthFromSeconds(const QString &text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9)
        return -1;
    return qint64(std::llround(seconds * 1000.0));
}

QList<TPlaylistEntry> ParseM3u(const QString &text, const QString &folder)
{
    QList<TPlaylistEntry> entries;
    std::optional<TPlaylistEntry> pending; // from the last #EXTINF line
    for (const QString &raw : Lines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            if (line.startsWith(QStringLiteral("#EXTINF:"), Qt::CaseInsensitive)) {
                // "#EXTINF:seconds[ attributes],text": the length ends at the first space
                // or comma, the text follows the first comma.
                const QString rest = line.mid(8);
                const int comma = rest.indexOf(QLatin1Char(','));
                const QString head = comma < 0 ? rest : rest.left(comma);
                TPlaylistEntry info;
                info.LengthMs = LengthFromSeconds(head.section(QLatin1Char(' '), 0, 0));
                if (comma >= 0)
                    SetDisplayText(info, rest.mid(comma + 1));
                pending = info;
            }
            continue;
        }
        const std::optional<TPlaylistEntry> named = EntryFor(line, folder);
        if (!named) {
            pending.reset();
            continue;
        }
        TPlaylistEntry entry = *named;
        if (pending) {
            entry.Title = pending->Title;
            entry.Artist = pending->Artist;
            entry.LengthMs = pending->LengthMs;
            pending.reset();
        }
        entries.append(entry);
    }
    return entries;
}

QList<TPlaylistEntry> ParsePls(const QString &text, const QString &folder)
{
    // Keys are numbered from 1; the entries go in the order of their numbers whatever
    // the order of the lines. NumberOfEntries is not trusted.
    QMap<qint64, TPlaylistEntry> byNumber;
    QMap<qint64, bool> hasFile;
    for (const QString &raw : Lines(text)) {
        const QString line = raw.trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || line.startsWith(QLatin1Char('[')) || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1);
        int digits = int(key.size());
        while (digits > 0 && key.at(digits - 1).isDigit())
            --digits;
        if (digits == key.size())
            continue;
        bool ok = false;
        const qint64 number = key.mid(digits).toLongLong(&ok);
        if (!ok)
            continue;
        const QString name = key.left(digits).toLower();
        if (name == QStringLiteral("file")) {
            const std::optional<TPlaylistEntry> entry = EntryFor(value, folder);
            if (!entry)
                continue;
            TPlaylistEntry &slot = byNumber[number];
            slot.Location = entry->Location;
            slot.Available = entry->Available;
            hasFile[number] = true;
        } else if (name == QStringLiteral("title")) {
            SetDisplayText(byNumber[number], value);
        } else if (name == QStringLiteral("length")) {
            byNumber[number].LengthMs = LengthFromSeconds(value);
        }
    }
    QList<TPlaylistEntry> entries;
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it)
        if (hasFile.value(it.key()))
            entries.append(it.value());
    return entries;
}

// A name a playlist line cannot carry as it is: a line break would end the line, and
// spaces at either end are taken off as the line is read.
bool NeedsEncoding(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
}

// The text a playlist names a location by. A local name a line cannot carry is written
// as a file:// URL, whose percent-encoding ("%0A") every reader of playlists decodes; a
// URL's own line breaks are encoded the same way.
QString LocationText(const TPlaylistEntry &entry, const QString &folder)
{
    if (entry.IsUrl()) {
        QString url = entry.Location.trimmed();
        url.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
        url.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
        return url;
    }
    if (NeedsEncoding(entry.Location))
        return QString::fromLatin1(QUrl::fromLocalFile(entry.Location).toEncoded());
    if (folder.isEmpty())
        return entry.Location;
    const QString relative = QDir(folder).relativeFilePath(entry.Location);
    if (relative.startsWith(QStringLiteral("../")) || relative == QStringLiteral("..")
        || QDir::isAbsolutePath(relative))
        return entry.Location;
    if (NeedsEncoding(relative))
        return QString::fromLatin1(QUrl::fromLocalFile(entry.Location).toEncoded());
    // A line starting with '#' is a comment in M3U; one starting with "file:" or another
    // scheme would be read as a URL.
    if (relative.startsWith(QLatin1Char('#')) || relative.contains(QStringLiteral("://")) ||
        relative.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        return QStringLiteral("./") + relative;
    return relative;
}

// A title or artist on one line: line breaks become spaces.
QString OneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString DisplayText(const TPlaylistEntry &entry)
{
    if (entry.Title.isEmpty())
        return {};
    return OneLine(entry.Artist.isEmpty() ? entry.Title
                                          : entry.Artist + QStringLiteral(" - ") + entry.Title);
}

qint64 LengthSeconds(const TPlaylistEntry &entry)
{
    return entry.LengthMs < 0 ? -1 : (entry.LengthMs + 500) / 1000;
}

} // namespace

std::optional<TPlaylistFormat> PlaylistFormatOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QStringLiteral("m3u"))
        return TPlaylistFormat::M3u;
    if (suffix == QStringLiteral("m3u8"))
        return TPlaylistFormat::M3u8;
    if (suffix == QStringLiteral("pls"))
        return TPlaylistFormat::Pls;
    return std::nullopt;
}

QList<TPlaylistEntry> ParsePlaylist(const QByteArray &bytes, TPlaylistFormat format,
                                    const QString &folder)
{
    const QString text = DecodeText(bytes, format);
    return format == TPlaylistFormat::Pls ? ParsePls(text, folder) : ParseM3u(text, folder);
}

TPlaylistReadResult ReadPlaylistFile(const QString &file)
{
    TPlaylistReadResult result;
    const QFileInfo info(file);
    if (!info.exists()) {
        result.Error = QStringLiteral("The playlist %1 does not exist.").arg(file);
        return result;
    }
    if (!info.isFile()) {
        result.Error = QStringLiteral("The playlist %1 is not a file.").arg(file);
        return result;
    }
    if (info.size() > kMaxPlaylistFileBytes) {
        result.Error = QStringLiteral("The playlist %1 is too large.").arg(file);
        return result;
    }
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        result.Error = QStringLiteral("The playlist %1 cannot be read: %2")
                           .arg(file, source.errorString());
        return result;
    }
    const QByteArray bytes = source.read(kMaxPlaylistFileBytes + 1);
    if (bytes.size() > kMaxPlaylistFileBytes) {
        result.Error = QStringLiteral("The playlist %1 is too large.").arg(file);
        return result;
    }
    TPlaylistFormat format = PlaylistFormatOf(file).value_or(TPlaylistFormat::M3u);
    if (!PlaylistFormatOf(file) && bytes.trimmed().toLower().startsWith("[playlist]"))
        format = TPlaylistFormat::Pls;
    result.Entries = ParsePlaylist(bytes, format, info.absolutePath());
    return result;
}

QByteArray FormatPlaylist(const QList<TPlaylistEntry> &entries, TPlaylistFormat format,
                          const QString &folder)
{
    QString text;
    if (format == TPlaylistFormat::Pls) {
        text += QStringLiteral("[playlist]\n");
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const TPlaylistEntry &entry = entries[i];
            const qsizetype n = i + 1;
            text += QStringLiteral("File%1=%2\n").arg(n).arg(LocationText(entry, folder));
            const QString title = DisplayText(entry);
            if (!title.isEmpty())
                text += QStringLiteral("Title%1=%2\n").arg(n).arg(title);
            text += QStringLiteral("Length%1=%2\n").arg(n).arg(LengthSeconds(entry));
        }
        text += QStringLiteral("NumberOfEntries=%1\nVersion=2\n").arg(entries.size());
    } else {
        text += QStringLiteral("#EXTM3U\n");
        for (const TPlaylistEntry &entry : entries) {
            const QString title = DisplayText(entry);
            if (!title.isEmpty() || entry.LengthMs >= 0)
                text += QStringLiteral("#EXTINF:%1,%2\n").arg(LengthSeconds(entry)).arg(title);
            text += LocationText(entry, folder) + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

QString WritePlaylistFile(const QString &file, const QList<TPlaylistEntry> &entries)
{
    const QFileInfo info(file);
    const TPlaylistFormat format = PlaylistFormatOf(file).value_or(TPlaylistFormat::M3u8);
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly))
        return QStringLiteral("The playlist %1 cannot be written: %2").arg(file, target.errorString());
    const QByteArray bytes = FormatPlaylist(entries, format, info.absolutePath());
    if (target.write(bytes) != bytes.size() || !target.commit())
        return QStringLiteral("The playlist %1 cannot be written: %2").arg(file, target.errorString());
    return {};
}
