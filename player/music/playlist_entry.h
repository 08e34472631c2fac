// One entry of the player's queue: where the file is, what the tags or the playlist
// file called it, its length and whether it can be played.
#ifndef ORVANE_PLAYLIST_ENTRY_H
#define ORVANE_PLAYLIST_ENTRY_H

#include <QString>
#include <QtGlobal>

// Bounds on what a playlist file or the settings may say of an entry. A name longer
// than any path the system takes is kept (a playlist saved again keeps it) but never
// looked up; a title longer than any display shows is cut, and what a view shows of
// any entry is no longer than that; a length beyond a year is unknown.
constexpr int kMaxPathLength = 4096;    // characters (the system's PATH_MAX is in bytes)
constexpr int kMaxTagTextLength = 1024; // characters
constexpr qint64 kMaxLengthMs = 366LL * 24 * 3600 * 1000;
// The most entries a queue kept in the settings gives back.
constexpr int kMaxStoredEntries = 1000000;

struct TPlaylistEntry {
    // An absolute local path (cleaned), or the text of a URL as a playlist file had it.
    QString Location;
    QString Title;
    QString Artist;
    // Milliseconds; -1 while unknown.
    qint64 LengthMs = -1;
    // A readable local file. URLs and missing files stay in the queue, marked unavailable,
    // so that a playlist keeps its entries when saved again.
    bool Available = false;
    // Why the file could not be played when the player last tried (empty: it played, or
    // was not tried). Not kept in playlist files.
    QString Problem;

    // Anything with a scheme ("http://...") other than a local path.
    bool IsUrl() const;
    // "Artist – Title" (an en dash, as the main window's display has it), the title
    // alone, or the file's name without its folder.
    QString DisplayName() const;

    bool operator==(const TPlaylistEntry &) const = default;

    // An entry for a local file or a URL, its availability looked up now.
    static TPlaylistEntry ForLocation(const QString &location);
    // Whether Location names a regular file that can be read.
    static bool IsPlayableFile(const QString &path);
};

#endif
