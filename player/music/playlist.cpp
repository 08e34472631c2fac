/*
 * Keeps a queue of entries and decides which one plays next, with or without shuffle. FEntries and
 * FIds change together, row for row, while the current entry and the shuffle order are held as
 * ids, so they stay valid when rows shift. The Advance and Back calls apply the repeat rules, then
 * Step picks a neighbour and MakeCurrent records it. Removing the current entry leaves anchors for
 * Step to go on from. Both Restore overloads rebuild the queue with Append, SetCurrent and
 * SetShuffle, in that order.
 */
#include "playlist.h"

#include "settings_array.h"

#include <QSettings>

#include <algorithm>

QString RepeatModeName(TRepeatMode mode)
{
    switch (mode) {
    case TRepeatMode::One:
        return QStringLiteral("one");
    case TRepeatMode::All:
        return QStringLiteral("all");
    case TRepeatMode::Off:
        break;
    }
    return QStringLiteral("off");
}

TRepeatMode RepeatModeFromName(const QString &name)
{
    if (name == QStringLiteral("one"))
        return TRepeatMode::One;
    if (name == QStringLiteral("all"))
        return TRepeatMode::All;
    return TRepeatMode::Off;
}

TPlaylist::TPlaylist() : FRandom(std::random_device{}()) {}

int TPlaylist::RowOf(quint64 id) const
{
    // Id 0 means no entry; real ids start at 1 and, as Clear leaves the counter alone, are not
    // reused.
    return id == 0 ? -1 : int(FIds.indexOf(id));
}

int TPlaylist::OrderPosition() const
{
    return FCurrentId == 0 ? -1 : int(FOrder.indexOf(FCurrentId));
}

int TPlaylist::Current() const
{
    return RowOf(FCurrentId);
}

void TPlaylist::Insert(int row, const QList<TPlaylistEntry> &entries)
{
    row = std::clamp(row, 0, Count());
    // An anchor at the insertion row moves down too, so it still marks the entry that followed the
    // removed one.
    if (FAnchorRow >= row)
        FAnchorRow += int(entries.size());
    // The first place still to be played: just after the current entry, or the anchor itself,
    // where the removed entry's follower now stands. With neither it is 0. New ids go in from here
    // up to the end of the order.
    const int firstFree = FAnchorOrder >= 0 ? FAnchorOrder : OrderPosition() + 1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const quint64 id = FNextId++;
        FEntries.insert(row + i, entries[i]);
        FIds.insert(row + i, id);
        if (FShuffle) {
            // Somewhere in what is left of the round.
            std::uniform_int_distribution<int> place(firstFree, int(FOrder.size()));
            FOrder.insert(place(FRandom), id);
        }
    }
}

void TPlaylist::Remove(int row, int count)
{
    row = std::clamp(row, 0, Count());
    count = std::clamp(count, 0, Count() - row);
    if (count == 0)
        return;
    const int current = Current();
    if (current >= row && current < row + count) {
        FAnchorRow = row;
        // Must come before FCurrentId is cleared, since OrderPosition searches for that id.
        FAnchorOrder = OrderPosition();
        FCurrentId = 0;
    } else if (FAnchorRow >= row + count) {
        FAnchorRow -= count;
    } else if (FAnchorRow > row) {
        // The anchor's own row is being removed, so the anchor falls back to the first row after
        // the gap.
        FAnchorRow = row;
    }
    for (int i = 0; i < count; ++i) {
        const quint64 id = FIds.at(row);
        const int at = int(FOrder.indexOf(id));
        if (at >= 0) {
            FOrder.removeAt(at);
            // With the order a b c d and b current, the anchor is 1. Removing a and b lowers it to
            // 0 for a and leaves it for b, so Next plays c.
            if (FAnchorOrder > at)
                --FAnchorOrder;
        }
        FEntries.removeAt(row);
        FIds.removeAt(row);
    }
}

bool TPlaylist::Move(int from, int count, int to)
{
    if (count <= 0 || from < 0 || from + count > Count() || to < 0 || to > Count())
        return false;
    // A destination from the block's first row to just past its last would leave it where it is:
    // for rows 2 to 4, that is 2 to 5.
    if (to >= from && to <= from + count)
        return false;
    const QList<TPlaylistEntry> entries = FEntries.mid(from, count);
    const QList<quint64> ids = FIds.mid(from, count);
    FEntries.remove(from, count);
    FIds.remove(from, count);
    // `to` counts rows as they were before the block was taken out: moving 2 rows from 1 to 5
    // inserts them at 3.
    const int target = to > from ? to - count : to;
    for (int i = 0; i < count; ++i) {
        FEntries.insert(target + i, entries[i]);
        FIds.insert(target + i, ids[i]);
    }
    // The row anchor no longer fits the new arrangement; the shuffle anchor stays, as FOrder is
    // untouched.
    FAnchorRow = -1;
    return true;
}

void TPlaylist::Clear()
{
    FEntries.clear();
    FIds.clear();
    FOrder.clear();
    FCurrentId = 0;
    FAnchorRow = FAnchorOrder = -1;
}

void TPlaylist::Update(int row, const TPlaylistEntry &entry)
{
    if (row >= 0 && row < Count())
        FEntries[row] = entry;
}

void TPlaylist::SetCurrent(int row)
{
    FAnchorRow = FAnchorOrder = -1;
    if (row < 0 || row >= Count()) {
        FCurrentId = 0;
        return;
    }
    const quint64 id = FIds.at(row);
    if (id == FCurrentId)
        return;
    if (FShuffle) {
        // The chosen entry becomes the next of the round.
        int position = OrderPosition();
        // With the order a b c d and c current, choosing a takes it out, shifts c from 2 to 1 and
        // puts a in at 2: b c a d. With no current entry the position is -1 and the chosen one
        // goes to the front.
        const int at = int(FOrder.indexOf(id));
        FOrder.removeAt(at);
        if (at < position)
            --position;
        FOrder.insert(position + 1, id);
    }
    FCurrentId = id;
}

void TPlaylist::DrawOrder(quint64 first)
{
    FOrder = FIds;
    std::shuffle(FOrder.begin(), FOrder.end(), FRandom);
    const int at = int(FOrder.indexOf(first));
    // Swapping `first` to the front keeps each id in the order exactly once; 0 leaves the draw as
    // it fell.
    if (first != 0 && at > 0)
        std::swap(FOrder[0], FOrder[at]);
}

void TPlaylist::SetShuffle(bool on)
{
    if (on == FShuffle)
        return;
    FShuffle = on;
    // FOrder is filled only while shuffle is on; Insert and Step rely on that.
    FOrder.clear();
    FAnchorOrder = -1;
    if (on)
        DrawOrder(FCurrentId);
}

int TPlaylist::MakeCurrent(int row)
{
    if (row < 0)
        return -1;
    FAnchorRow = FAnchorOrder = -1;
    FCurrentId = FIds.at(row);
    return row;
}

// Moves one place through the rows or the shuffle order. When it returns -1, the current entry and
// the anchors are unchanged.
int TPlaylist::Step(int direction, bool wrap)
{
    if (IsEmpty())
        return -1;
    if (!FShuffle) {
        int row;
        // The anchor row holds the removed entry's follower, so forward takes the anchor itself
        // and back the row before it. With no anchor, forward starts at row 0, and back gives -1,
        // which wraps to the last row or fails.
        if (FCurrentId != 0)
            row = Current() + direction;
        else if (FAnchorRow >= 0)
            row = direction > 0 ? FAnchorRow : FAnchorRow - 1;
        else
            row = direction > 0 ? 0 : -1;
        if (row >= 0 && row < Count())
            return MakeCurrent(row);
        if (!wrap)
            return -1;
        return MakeCurrent(direction > 0 ? 0 : Count() - 1);
    }
    int position;
    if (FCurrentId != 0)
        position = OrderPosition() + direction;
    else if (FAnchorOrder >= 0)
        position = direction > 0 ? FAnchorOrder : FAnchorOrder - 1;
    else
        position = direction > 0 ? 0 : -1;
    if (position >= 0 && position < FOrder.size())
        return MakeCurrent(RowOf(FOrder.at(position)));
    if (!wrap)
        return -1;
    // Going back past the start wraps to the end of the same order; only going forward draws a new
    // one.
    if (direction < 0)
        return MakeCurrent(RowOf(FOrder.last()));
    // A new round, which does not begin with the entry that ended the last one.
    const quint64 last = FCurrentId;
    DrawOrder(0);
    // The random partner is 1 plus 0 to size - 2, so it is never place 0. With no current entry
    // `last` is 0, which matches no id.
    if (FOrder.size() > 1 && FOrder.first() == last)
        std::swap(FOrder[0], FOrder[1 + std::uniform_int_distribution<int>(0, int(FOrder.size()) - 2)(FRandom)]);
    return MakeCurrent(RowOf(FOrder.first()));
}

int TPlaylist::AdvanceAfterEnd()
{
    // Repeat one needs a current entry; without one this is a plain step that does not wrap.
    if (FRepeat == TRepeatMode::One && FCurrentId != 0)
        return Current();
    return Step(+1, FRepeat == TRepeatMode::All);
}

int TPlaylist::AdvanceByUser()
{
    return Step(+1, FRepeat != TRepeatMode::Off);
}

int TPlaylist::BackByUser()
{
    return Step(-1, FRepeat != TRepeatMode::Off);
}

QList<int> TPlaylist::ShuffleOrder() const
{
    QList<int> rows;
    for (const quint64 id : FOrder)
        rows.append(RowOf(id));
    return rows;
}

void TPlaylist::Save(QSettings &settings, qint64 positionMs) const
{
    // Otherwise the items of a longer queue saved earlier would remain beyond the new array's end.
    settings.remove(QStringLiteral("Entries"));
    settings.beginWriteArray(QStringLiteral("Entries"), Count());
    for (int i = 0; i < Count(); ++i) {
        const TPlaylistEntry &entry = FEntries.at(i);
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("Location"), entry.Location);
        settings.setValue(QStringLiteral("Title"), entry.Title);
        settings.setValue(QStringLiteral("Artist"), entry.Artist);
        settings.setValue(QStringLiteral("LengthMs"), entry.LengthMs);
    }
    settings.endArray();
    settings.setValue(QStringLiteral("Current"), Current());
    settings.setValue(QStringLiteral("Repeat"), RepeatModeName(FRepeat));
    settings.setValue(QStringLiteral("Shuffle"), FShuffle);
    settings.setValue(QStringLiteral("PositionMs"), Current() >= 0 ? positionMs : 0);
}

void TPlaylist::Restore(const QList<TPlaylistEntry> &entries, int current, TRepeatMode repeat,
                        bool shuffle)
{
    Clear();
    // Shuffle stays off while entries are appended, so the order is drawn once, by SetShuffle,
    // after the current entry is known and can lead it.
    FShuffle = false;
    Append(entries);
    FRepeat = repeat;
    SetCurrent(current);
    SetShuffle(shuffle);
}

qint64 TPlaylist::Restore(QSettings &settings)
{
    Clear();
    const bool shuffle = settings.value(QStringLiteral("Shuffle"), false).toBool();
    FShuffle = false;
    QList<TPlaylistEntry> entries;
    const QList<int> stored =
        StoredArrayIndices(settings, QStringLiteral("Entries"), kMaxStoredEntries);
    settings.beginReadArray(QStringLiteral("Entries"));
    for (const int i : stored) {
        settings.setArrayIndex(i);
        const QString location = settings.value(QStringLiteral("Location")).toString();
        // A NUL would cut the name short where the system is given it.
        if (location.isEmpty() || location.contains(QChar(0)))
            continue;
        TPlaylistEntry entry = TPlaylistEntry::ForLocation(location);
        entry.Title = settings.value(QStringLiteral("Title")).toString().left(kMaxTagTextLength);
        entry.Artist = settings.value(QStringLiteral("Artist")).toString().left(kMaxTagTextLength);
        bool ok = false;
        const qint64 length = settings.value(QStringLiteral("LengthMs"), -1).toLongLong(&ok);
        // Text that is no number, a negative length or one above kMaxLengthMs becomes -1, unknown.
        entry.LengthMs = ok && length >= 0 && length <= kMaxLengthMs ? length : -1;
        entries.append(entry);
    }
    settings.endArray();
    Append(entries);
    FRepeat = RepeatModeFromName(settings.value(QStringLiteral("Repeat")).toString());
    const int current = settings.value(QStringLiteral("Current"), -1).toInt();
    SetCurrent(current);
    SetShuffle(shuffle);
    const qint64 position = settings.value(QStringLiteral("PositionMs"), 0).toLongLong();
    // A position counts only with a current entry, and is held within 0 to kMaxLengthMs.
    return Current() >= 0 ? std::clamp<qint64>(position, 0, kMaxLengthMs) : 0;
}
