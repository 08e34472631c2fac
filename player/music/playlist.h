// TPlaylist: the player's queue as the user sees it - entries, the current one, repeat
// and shuffle - without any window or engine.
//
// Order of play. Without shuffle the entries play top to bottom. With shuffle a shuffle
// order is drawn: the current entry first, every other entry once, in random order; a
// round ends when each entry has played once. At the end of a round, repeat all draws a
// new order (never starting with the entry just played, when there are two or more),
// repeat off stops. Repeat one plays the current entry again when it ends; the user's
// Next and Previous still move on (and wrap round, as under repeat all).
//
// Entries added while shuffled join the rest of the current round at random places;
// entries moved keep their place in the shuffle order; entries removed leave it.
//
// The queue, the current entry, the repeat mode and shuffle are kept in a QSettings
// group (Save/Restore); availability is looked up again on restoring.
#ifndef ORVANE_PLAYLIST_H
#define ORVANE_PLAYLIST_H

#include "playlist_entry.h"

#include <QList>
#include <QString>

#include <random>

class QSettings;

enum class TRepeatMode { Off, One, All };

// "off", "one", "all" as kept in the settings; unknown texts read as Off.
QString RepeatModeName(TRepeatMode mode);
TRepeatMode RepeatModeFromName(const QString &name);

class TPlaylist {
public:
    TPlaylist();

    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.isEmpty(); }
    const TPlaylistEntry &At(int row) const { return FEntries.at(row); }
    const QList<TPlaylistEntry> &Entries() const { return FEntries; }

    // Rows outside 0..Count() are clamped; Count() appends.
    void Insert(int row, const QList<TPlaylistEntry> &entries);
    void Append(const QList<TPlaylistEntry> &entries) { Insert(Count(), entries); }
    // Removes `count` rows from `row` (clamped). The current entry, when removed, becomes
    // none (-1).
    void Remove(int row, int count = 1);
    // Moves `count` rows starting at `from` so that they stand before the row that was at
    // `to` before the move (0..Count(), as QAbstractItemModel::moveRows). False when the
    // range is invalid or the move changes nothing.
    bool Move(int from, int count, int to);
    void Clear();
    // Replaces the entry's fields (tags read later, a length from the engine); the place
    // in the queue and in the shuffle order stays.
    void Update(int row, const TPlaylistEntry &entry);

    // The current entry's row, -1 for none.
    int Current() const;
    // Makes a row current (-1 for none). Under shuffle the row becomes the next of the
    // current round, which then goes on from it.
    void SetCurrent(int row);

    TRepeatMode Repeat() const { return FRepeat; }
    void SetRepeat(TRepeatMode mode) { FRepeat = mode; }
    bool Shuffle() const { return FShuffle; }
    // Turning shuffle on draws a new order that starts with the current entry.
    void SetShuffle(bool on);
    // Makes the shuffle orders drawn from now on repeatable (tests).
    void SeedShuffle(quint32 seed) { FRandom.seed(seed); }

    // Each moves the current entry on and returns its row, or -1 (the current entry then
    // stays): when the current entry has ended (repeat one: itself again), by the user's
    // Next, by the user's Previous. After the current entry was removed they go on from
    // where it stood.
    int AdvanceAfterEnd();
    int AdvanceByUser();
    int BackByUser();

    // The shuffle order as rows (empty without shuffle), for tests and the window.
    QList<int> ShuffleOrder() const;

    // Writes the queue into the settings' current group ("Entries" array, "Current",
    // "Repeat", "Shuffle", "PositionMs").
    void Save(QSettings &settings, qint64 positionMs = 0) const;
    // Reads what Save wrote; returns the position within the current entry (ms). (The
    // queue of older versions, kept in their settings; see queue_file.h for today's.)
    qint64 Restore(QSettings &settings);
    // The queue as given: entries, current entry, repeat and shuffle.
    void Restore(const QList<TPlaylistEntry> &entries, int current, TRepeatMode repeat, bool shuffle);

private:
    int RowOf(quint64 id) const;
    int OrderPosition() const;
    void DrawOrder(quint64 first);
    int Step(int direction, bool wrap);
    int MakeCurrent(int row);

    QList<TPlaylistEntry> FEntries;
    QList<quint64> FIds;      // a stable id per entry, parallel to FEntries
    quint64 FNextId = 1;
    quint64 FCurrentId = 0;   // 0: none
    TRepeatMode FRepeat = TRepeatMode::Off;
    bool FShuffle = false;
    QList<quint64> FOrder;    // the shuffle order of the round, as ids
    // Where the removed current entry stood (row, place in the shuffle order), so that
    // the queue goes on from there; -1 when the current entry was not removed.
    int FAnchorRow = -1;
    int FAnchorOrder = -1;
    std::mt19937 FRandom;
};

#endif
