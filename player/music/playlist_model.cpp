/*
 * Puts every edit of the queue between the calls a Qt view relies on, so that a view's row count
 * and its selection stay in step with the queue. Inserting, removing, moving and replacing rows
 * each run as begin call, queue edit, end call. A change of the current row alone goes through
 * Moved, which has the old and new rows reread and then signals. Methods that may shift the
 * current row therefore note it before they touch the queue. Signals to listeners go out after the
 * end call, when the model can be queried again.
 */
#include "playlist_model.h"

TPlaylistModel::TPlaylistModel(QObject *parent) : QAbstractListModel(parent) {}

int TPlaylistModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is an entry, and entries have no children.
    return parent.isValid() ? 0 : FPlaylist.Count();
}

QVariant TPlaylistModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FPlaylist.Count())
        return {};
    const TPlaylistEntry &entry = FPlaylist.At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.DisplayName();
    case Qt::ToolTipRole:
        return entry.Problem.isEmpty() ? entry.Location
                                       : entry.Location + QStringLiteral("\n(") + entry.Problem +
                                             QLatin1Char(')');
    case LocationRole:
        return entry.Location;
    case ProblemRole:
        return entry.Problem;
    case TitleRole:
        return entry.Title;
    case ArtistRole:
        return entry.Artist;
    case LengthMsRole:
        return entry.LengthMs;
    case AvailableRole:
        return entry.Available;
    case CurrentRole:
        // Worked out from the queue on each request, so a change of the current row alters this
        // role for two entries, the old and the new.
        return index.row() == FPlaylist.Current();
    default:
        return {};
    }
}

QHash<int, QByteArray> TPlaylistModel::roleNames() const
{
    // Starting from the inherited names keeps the standard roles, such as display, reachable by
    // name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(LocationRole, "location");
    names.insert(TitleRole, "title");
    names.insert(ArtistRole, "artist");
    names.insert(LengthMsRole, "lengthMs");
    names.insert(AvailableRole, "available");
    names.insert(ProblemRole, "problem");
    names.insert(CurrentRole, "current");
    return names;
}

bool TPlaylistModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > FPlaylist.Count())
        return false;
    // Read before Remove, because afterwards the queue no longer tells whether its current entry
    // was among the removed rows.
    const int before = FPlaylist.Current();
    // Qt takes the last row inclusively: row 2 with count 3 announces rows 2 to 4.
    beginRemoveRows({}, row, row + count - 1);
    FPlaylist.Remove(row, count);
    endRemoveRows();
    // With rows 2 to 4 removed, a former current row 3 gives this signal and a former current row
    // 5 gives none.
    if (before >= row && before < row + count)
        emit CurrentChanged(-1);
    return true;
}

bool TPlaylistModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                              const QModelIndex &destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid())
        return false;
    // The destination is the row the block lands in front of, counted before the move. For rows 2
    // and 3 the destinations 2, 3 and 4 would leave the block where it is, and beginMoveRows does
    // not accept them.
    if (count <= 0 || sourceRow < 0 || sourceRow + count > FPlaylist.Count()
        || destinationChild < 0 || destinationChild > FPlaylist.Count()
        || (destinationChild >= sourceRow && destinationChild <= sourceRow + count))
        return false;
    const int before = FPlaylist.Current();
    if (!beginMoveRows({}, sourceRow, sourceRow + count - 1, {}, destinationChild))
        return false;
    FPlaylist.Move(sourceRow, count, destinationChild);
    endMoveRows();
    // Comes after endMoveRows, since Moved builds indexes for the new layout.
    Moved(before, FPlaylist.Current());
    return true;
}

void TPlaylistModel::Insert(int row, const QList<TPlaylistEntry> &entries)
{
    // An empty list would announce a last row before the first, which beginInsertRows does not
    // allow.
    if (entries.isEmpty())
        return;
    // A negative row inserts at the front, one past the end appends.
    row = std::clamp(row, 0, FPlaylist.Count());
    beginInsertRows({}, row, row + int(entries.size()) - 1);
    FPlaylist.Insert(row, entries);
    endInsertRows();
}

void TPlaylistModel::Clear()
{
    const bool hadCurrent = FPlaylist.Current() >= 0;
    beginResetModel();
    FPlaylist.Clear();
    endResetModel();
    if (hadCurrent)
        emit CurrentChanged(-1);
}

void TPlaylistModel::Update(int row, const TPlaylistEntry &entry)
{
    if (row < 0 || row >= FPlaylist.Count())
        return;
    FPlaylist.Update(row, entry);
    // No roles are listed, so views reread all of the row's data.
    emit dataChanged(index(row), index(row));
}

// Tells the views of a change of the current row.
int TPlaylistModel::Moved(int before, int after)
{
    // Both rows are taken from the queue, before and after its change. Going from 4 to 7 rereads
    // CurrentRole for rows 4 and 7, then emits CurrentChanged(7); an unchanged row emits nothing.
    if (before == after)
        return after;
    if (before >= 0 && before < FPlaylist.Count())
        emit dataChanged(index(before), index(before), {CurrentRole});
    if (after >= 0)
        emit dataChanged(index(after), index(after), {CurrentRole});
    emit CurrentChanged(after);
    return after;
}

void TPlaylistModel::SetCurrent(int row)
{
    const int before = FPlaylist.Current();
    FPlaylist.SetCurrent(row);
    // Reports the row the queue ended up with, which need not be the one asked for.
    Moved(before, FPlaylist.Current());
}

void TPlaylistModel::SetRepeat(TRepeatMode mode)
{
    // Stops a control that sets the mode in answer to RepeatChanged from looping.
    if (mode == FPlaylist.Repeat())
        return;
    FPlaylist.SetRepeat(mode);
    emit RepeatChanged(mode);
}

void TPlaylistModel::SetShuffle(bool on)
{
    if (on == FPlaylist.Shuffle())
        return;
    FPlaylist.SetShuffle(on);
    emit ShuffleChanged(on);
}

// The returned row is the queue's answer, while the signals follow its current row. When the queue
// stays on the same row no CurrentChanged is emitted, so a caller that has to start that entry
// again must go by the result. AdvanceByUser and BackByUser work the same way.
int TPlaylistModel::AdvanceAfterEnd()
{
    const int before = FPlaylist.Current();
    const int row = FPlaylist.AdvanceAfterEnd();
    Moved(before, FPlaylist.Current());
    return row;
}

int TPlaylistModel::AdvanceByUser()
{
    const int before = FPlaylist.Current();
    const int row = FPlaylist.AdvanceByUser();
    Moved(before, FPlaylist.Current());
    return row;
}

int TPlaylistModel::BackByUser()
{
    const int before = FPlaylist.Current();
    const int row = FPlaylist.BackByUser();
    Moved(before, FPlaylist.Current());
    return row;
}

void TPlaylistModel::Restore(const QList<TPlaylistEntry> &entries, int current, TRepeatMode repeat,
                             bool shuffle)
{
    beginResetModel();
    FPlaylist.Restore(entries, current, repeat, shuffle);
    endResetModel();
    // Sent even when the values are as before, so listeners can set themselves up from the signals
    // alone.
    emit CurrentChanged(FPlaylist.Current());
    emit RepeatChanged(FPlaylist.Repeat());
    emit ShuffleChanged(FPlaylist.Shuffle());
}

qint64 TPlaylistModel::Restore(QSettings &settings)
{
    beginResetModel();
    const qint64 position = FPlaylist.Restore(settings);
    endResetModel();
    emit CurrentChanged(FPlaylist.Current());
    emit RepeatChanged(FPlaylist.Repeat());
    emit ShuffleChanged(FPlaylist.Shuffle());
    // The model does not keep the position; the caller has to pick it up here.
    return position;
}
