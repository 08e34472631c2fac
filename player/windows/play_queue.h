// TPlayQueue: the files the player plays one after the other.
//
// The files named on the command line, dropped on the window, handed over by a second
// start of the program or chosen in the open dialog make up the queue; the player opens
// the current one, and at the end of a file goes on with the next. Next and previous
// stop at the ends: the queue does not wrap round.
#ifndef ORVANE_PLAY_QUEUE_H
#define ORVANE_PLAY_QUEUE_H

#include <QString>
#include <QStringList>

class TPlayQueue {
public:
    // The queue becomes Files, the first of them current (none when Files is empty).
    void SetFiles(const QStringList &files);

    const QStringList &Files() const { return FFiles; }
    int Count() const { return static_cast<int>(FFiles.size()); }
    bool IsEmpty() const { return FFiles.isEmpty(); }
    // The current file's place, from 0; -1 while the queue is empty.
    int Index() const { return FIndex; }
    // The current file, or an empty text.
    QString Current() const;

    bool HasNext() const { return FIndex >= 0 && FIndex + 1 < Count(); }
    bool HasPrevious() const { return FIndex > 0; }
    // Move to the next or previous file; false (and no move) at the end or the start.
    bool Next();
    bool Previous();

private:
    QStringList FFiles;
    int FIndex = -1;
};

#endif
