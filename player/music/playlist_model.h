// TPlaylistModel: the queue (TPlaylist) as a list model for a view. Every change of the
// queue a window makes goes through the model, which tells the views; the queue's play
// order (repeat, shuffle, next, previous) is the playlist's own.
#ifndef ORVANE_PLAYLIST_MODEL_H
#define ORVANE_PLAYLIST_MODEL_H

#include "playlist.h"

#include <QAbstractListModel>

class TPlaylistModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        LocationRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        LengthMsRole,
        AvailableRole,
        CurrentRole, // true for the current entry
        ProblemRole, // why the entry could not be played, or empty
    };

    explicit TPlaylistModel(QObject *parent = nullptr);

    const TPlaylist &Playlist() const { return FPlaylist; }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the entry's display name; tooltip: its location, and why it could not be
    // played when it could not.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

    void Insert(int row, const QList<TPlaylistEntry> &entries);
    void Append(const QList<TPlaylistEntry> &entries) { Insert(rowCount(), entries); }
    void Clear();
    void Update(int row, const TPlaylistEntry &entry);
    void SetCurrent(int row);
    void SetRepeat(TRepeatMode mode);
    void SetShuffle(bool on);
    int AdvanceAfterEnd();
    int AdvanceByUser();
    int BackByUser();
    qint64 Restore(QSettings &settings);
    void Restore(const QList<TPlaylistEntry> &entries, int current, TRepeatMode repeat, bool shuffle);
    // Direct access for what the model need not announce (seeding the shuffle).
    TPlaylist &PlaylistForSetup() { return FPlaylist; }

signals:
    void CurrentChanged(int row);
    void RepeatChanged(TRepeatMode mode);
    void ShuffleChanged(bool on);

private:
    int Moved(int before, int after);

    TPlaylist FPlaylist;
};

#endif
