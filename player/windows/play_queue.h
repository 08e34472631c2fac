// TPlayQueue: the files the player plays one after the other, as the transport sees
// them: a thin view of the queue's model (TPlaylistModel), which the playlist window
// edits and which keeps repeat and shuffle.
//
// The files named on the command line, dropped on the window, handed over by a second
// start of the program or chosen in the open dialog replace the queue (SetFiles) or join
// it (AddFiles); the player opens the current one, and at the end of a file goes on with
// the one the model's order names. With repeat off, next and previous stop at the ends.
#ifndef ORVANE_PLAY_QUEUE_H
#define ORVANE_PLAY_QUEUE_H

#include <QString>
#include <QStringList>

#include <memory>

class TPlaylistModel;

class TPlayQueue {
public:
    // A queue with a model of its own.
    TPlayQueue();
    // A view of Model, which outlives it.
    explicit TPlayQueue(TPlaylistModel &model);
    ~TPlayQueue();
    TPlayQueue(const TPlayQueue &) = delete;
    TPlayQueue &operator=(const TPlayQueue &) = delete;

    TPlaylistModel &Model() const { return *FModel; }

    // The queue becomes Files, the first of them current (none when Files is empty).
    void SetFiles(const QStringList &files);
    // Files join the end of the queue; the first of them becomes current when nothing
    // was. Returns the row of the first one added.
    int AddFiles(const QStringList &files);

    QStringList Files() const;
    int Count() const;
    bool IsEmpty() const { return Count() == 0; }
    // The current file's place, from 0; -1 while the queue is empty.
    int Index() const;
    // The current file, or an empty text.
    QString Current() const;

    bool HasNext() const;
    bool HasPrevious() const;
    // Move to the next or previous file; false (and no move) at the end or the start.
    bool Next();
    bool Previous();
    // After the current file ended: the next one in the model's order (repeat one: the
    // same again); false when the queue is over.
    bool AdvanceAfterEnd();

private:
    std::unique_ptr<TPlaylistModel> FOwnModel;
    TPlaylistModel *FModel;
};

#endif
