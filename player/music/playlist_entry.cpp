#include "playlist_entry.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A scheme of two letters or more, so that a drive letter ("C:/...") is no URL.
const QRegularExpression &UrlPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return pattern;
}

} // namespace

bool TPlaylistEntry::IsUrl() const
{
    return UrlPattern().match(Location).hasMatch();
}

QString TPlaylistEntry::DisplayName() const
{
    if (!Title.isEmpty())
        return (Artist.isEmpty() ? Title : Artist + QStringLiteral(" \u2013 ") + Title)
            .left(2 * kMaxTagTextLength + 3);
    if (IsUrl())
        return Location.left(kMaxTagTextLength);
    return QFileInfo(Location).fileName().left(kMaxTagTextLength);
}

TPlaylistEntry TPlaylistEntry::ForLocation(const QString &location)
{
    TPlaylistEntry entry;
    entry.Location = location;
    entry.Available = !entry.IsUrl() && IsPlayableFile(location);
    return entry;
}

bool TPlaylistEntry::IsPlayableFile(const QString &path)
{
    // No file has a longer name, or one with a NUL (the system would read it cut short).
    if (path.size() > kMaxPathLength || path.contains(QChar(0)))
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}
