/*
 * Saves and loads the queue through the general playlist writer and reader, and adds a single line
 * for the playing state. FormatQueue has the entries formatted first and then slips the state line
 * in as the second line. ReadQueueFile lets the playlist reader parse the entries, then opens the
 * file again to look for that line. A missing state line costs only the state: the entries still
 * come back, with the defaults of TQueueState.
 */
#include "queue_file.h"

#include "playlist_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const char kStateTag[] = "#EXTORVANE:";

// "key=value;key=value" into its values (unknown keys are passed over).
void ReadStateLine(const QByteArray &line, TQueueState &state)
{
    // sizeof counts the terminating zero, hence the minus one.
    for (const QByteArray &pair : line.mid(qsizetype(sizeof(kStateTag) - 1)).trimmed().split(';')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = pair.left(equals).trimmed();
        const QByteArray value = pair.mid(equals + 1).trimmed();
        bool ok = false;
        if (key == "current") {
            const int row = value.toInt(&ok);
            // Only the number is checked here; ReadQueueFile compares it with the entry count.
            state.Current = ok ? row : -1;
        } else if (key == "position-ms") {
            const qint64 ms = value.toLongLong(&ok);
            state.PositionMs = ok && ms > 0 && ms <= kMaxLengthMs ? ms : 0;
        } else if (key == "repeat") {
            state.Repeat = RepeatModeFromName(QString::fromLatin1(value));
        } else if (key == "shuffle") {
            state.Shuffle = value == "1";
        }
    }
}

} // namespace

QString DefaultQueueFileName()
{
    // The generic data folder does not depend on the application name set in Qt, so the path stays
    // the same whatever that name is.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("orvaneplayer/queue.m3u8"));
}

QByteArray FormatQueue(const TQueueState &state)
{
    // Absolute names (no folder to be relative to): the queue names files anywhere.
    QByteArray body = FormatPlaylist(state.Entries, TPlaylistFormat::M3u8, QString());
    // The header of an extended M3U has to stay the first line, so the state goes behind it.
    const qsizetype firstLineEnd = body.indexOf('\n');
    const QByteArray stateLine =
        QByteArray(kStateTag) + "current=" + QByteArray::number(state.Current) +
        ";position-ms=" + QByteArray::number(state.Current >= 0 ? state.PositionMs : 0) +
        ";repeat=" + RepeatModeName(state.Repeat).toLatin1() +
        ";shuffle=" + (state.Shuffle ? "1" : "0") + '\n';
    body.insert(firstLineEnd + 1, stateLine);
    return body;
}

QString WriteQueueFile(const QString &file, const TQueueState &state)
{
    // QSaveFile creates no folders. If this fails, the open below reports it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile target(file);
    if (!target.open(QIODevice::WriteOnly))
        return QStringLiteral("The queue %1 cannot be written: %2").arg(file, target.errorString());
    const QByteArray bytes = FormatQueue(state);
    // After a short write commit is not called, and QSaveFile drops its temporary file, leaving
    // the old queue in place.
    if (target.write(bytes) != bytes.size() || !target.commit())
        return QStringLiteral("The queue %1 cannot be written: %2").arg(file, target.errorString());
    return {};
}

std::optional<TQueueState> ReadQueueFile(const QString &file)
{
    // A regular file only (ReadPlaylistFile opens nothing else), of bounded size.
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    const TPlaylistReadResult read = ReadPlaylistFile(file);
    if (!read.Ok())
        return std::nullopt;
    TQueueState state;
    state.Entries = read.Entries;
    QFile source(file);
    if (source.open(QIODevice::ReadOnly)) {
        // The state line stands right after the first; a few lines are looked at.
        for (int i = 0; i < 4 && !source.atEnd(); ++i) {
            // A line longer than the limit arrives in pieces, each counting as one of the four
            // reads.
            const QByteArray line = source.readLine(4096);
            if (line.startsWith(kStateTag)) {
                ReadStateLine(line, state);
                break;
            }
        }
    }
    // Rows count from 0, so with 3 entries a stored 3 is already outside. The position belongs to
    // the current entry and goes with it.
    if (state.Current < 0 || state.Current >= state.Entries.size()) {
        state.Current = -1;
        state.PositionMs = 0;
    }
    return state;
}
