// The player's queue kept between runs, in a file of its own: an M3U8 playlist in the
// user's data folder ($XDG_DATA_HOME/orvaneplayer/queue.m3u8, normally
// ~/.local/share/orvaneplayer), which any player can read.
//
// Besides the entries (absolute paths; names a line cannot carry as file:// URLs) it
// holds, in one comment line other readers pass over, the current entry, the place in
// it, repeat and shuffle:
//   #EXTORVANE:current=2;position-ms=12000;repeat=all;shuffle=1
// The file is replaced whole (written beside it, then renamed over it): a write cut
// short by a crash leaves the old queue or the new one, never a mix. Numbers read back
// are bounded: a current entry outside the queue is none, a place beyond a year is 0.
#ifndef ORVANE_QUEUE_FILE_H
#define ORVANE_QUEUE_FILE_H

#include "playlist.h"
#include "playlist_entry.h"

#include <QList>
#include <QString>

#include <optional>

struct TQueueState {
    QList<TPlaylistEntry> Entries;
    int Current = -1;
    qint64 PositionMs = 0;
    TRepeatMode Repeat = TRepeatMode::Off;
    bool Shuffle = false;
};

QString DefaultQueueFileName();
// Writes the queue; an empty text on success, else why not.
QString WriteQueueFile(const QString &file, const TQueueState &state);
// The queue kept in File; nothing when there is none (or it is no regular file, or
// cannot be read).
std::optional<TQueueState> ReadQueueFile(const QString &file);
// The bytes WriteQueueFile writes.
QByteArray FormatQueue(const TQueueState &state);

#endif
