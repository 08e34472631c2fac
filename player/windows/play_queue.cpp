/*
 * Translates the transport's questions and steps into calls on the playlist model, keeping no list
 * or position of its own. Files become entries on the way in and locations on the way out. The two
 * Has methods predict from the repeat mode and the order whether a step is possible, while the
 * steps themselves are left to the model, whose negative row means there was none.
 */
#include "play_queue.h"

#include "playlist_model.h"

namespace {

QList<TPlaylistEntry> EntriesFor(const QStringList &files)
{
    QList<TPlaylistEntry> entries;
    entries.reserve(files.size());
    for (const QString &file : files)
        entries.append(TPlaylistEntry::ForLocation(file));
    return entries;
}

} // namespace

// FOwnModel is declared before FModel and so is initialised first; swapping the members would
// leave FModel reading an unset pointer.
TPlayQueue::TPlayQueue() : FOwnModel(std::make_unique<TPlaylistModel>()), FModel(FOwnModel.get()) {}

TPlayQueue::TPlayQueue(TPlaylistModel &model) : FModel(&model) {}

// Defined here because destroying the unique_ptr needs the complete TPlaylistModel, which the
// header only declares.
TPlayQueue::~TPlayQueue() = default;

void TPlayQueue::SetFiles(const QStringList &files)
{
    FModel->Clear();
    FModel->Append(EntriesFor(files));
    FModel->SetCurrent(files.isEmpty() ? -1 : 0);
}

int TPlayQueue::AddFiles(const QStringList &files)
{
    // Taken before the append, the row count is the first new row: with 3 files queued, adding 2
    // returns 3. With no files to add it is one past the last row.
    const int first = FModel->rowCount();
    FModel->Append(EntriesFor(files));
    if (FModel->Playlist().Current() < 0 && !files.isEmpty())
        FModel->SetCurrent(first);
    return first;
}

QStringList TPlayQueue::Files() const
{
    QStringList files;
    for (const TPlaylistEntry &entry : FModel->Playlist().Entries())
        files.append(entry.Location);
    return files;
}

int TPlayQueue::Count() const
{
    return FModel->Playlist().Count();
}

int TPlayQueue::Index() const
{
    return FModel->Playlist().Current();
}

QString TPlayQueue::Current() const
{
    const int row = Index();
    return row >= 0 ? FModel->Playlist().At(row).Location : QString();
}

bool TPlayQueue::HasNext() const
{
    const TPlaylist &list = FModel->Playlist();
    const int row = list.Current();
    if (row < 0)
        return false;
    if (list.Repeat() != TRepeatMode::Off)
        return true; // the user's steps wrap round
    if (list.Shuffle()) {
        // Shuffled, the place in the order counts and not the row: in the order 2, 0, 1 row 0 has
        // a next file, but row 1 is last.
        const QList<int> order = list.ShuffleOrder();
        const int place = order.indexOf(row);
        return place >= 0 && place + 1 < order.size();
    }
    return row + 1 < list.Count();
}

bool TPlayQueue::HasPrevious() const
{
    const TPlaylist &list = FModel->Playlist();
    const int row = list.Current();
    if (row < 0)
        return false;
    if (list.Repeat() != TRepeatMode::Off)
        return true; // the user's steps wrap round
    if (list.Shuffle())
        return list.ShuffleOrder().indexOf(row) > 0;
    return row > 0;
}

bool TPlayQueue::Next()
{
    return FModel->AdvanceByUser() >= 0;
}

bool TPlayQueue::Previous()
{
    return FModel->BackByUser() >= 0;
}

bool TPlayQueue::AdvanceAfterEnd()
{
    return FModel->AdvanceAfterEnd() >= 0;
}
