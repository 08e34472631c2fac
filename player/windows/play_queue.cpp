#include "play_queue.h"

void TPlayQueue::SetFiles(const QStringList &files)
{
    FFiles = files;
    FIndex = FFiles.isEmpty() ? -1 : 0;
}

QString TPlayQueue::Current() const
{
    return FIndex >= 0 ? FFiles.at(FIndex) : QString();
}

bool TPlayQueue::Next()
{
    if (!HasNext())
        return false;
    ++FIndex;
    return true;
}

bool TPlayQueue::Previous()
{
    if (!HasPrevious())
        return false;
    --FIndex;
    return true;
}
