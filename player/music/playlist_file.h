// Playlist files: M3U (plain and extended), M3U8 and PLS, read and written.
//
// Reading: an M3U8 file is UTF-8; a plain .m3u or .pls file is read as UTF-8 when its
// bytes are valid UTF-8, else in the local 8-bit encoding, else Latin-1 (as older
// players wrote them).
// Each entry is a path, absolute or relative to the playlist's folder, a file:// URL
// (made a local path) or another URL. An entry that is a URL or names a missing file is
// kept and marked unavailable: one bad line never spoils the rest. The titles and lengths
// of "#EXTINF:seconds,Artist - Title" lines and of PLS TitleN/LengthN keys are kept.
//
// Writing: always UTF-8, through a temporary file that replaces the old one only when
// complete. A file under the playlist's folder is written relative to it (so the folder
// can move as a whole), any other by its absolute path, a URL as it stood.
#ifndef ORVANE_PLAYLIST_FILE_H
#define ORVANE_PLAYLIST_FILE_H

#include "playlist_entry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

enum class TPlaylistFormat { M3u, M3u8, Pls };

// The format a file name's extension names (case-insensitive), if any.
std::optional<TPlaylistFormat> PlaylistFormatOf(const QString &fileName);
inline bool IsPlaylistFile(const QString &fileName) { return PlaylistFormatOf(fileName).has_value(); }

struct TPlaylistReadResult {
    QList<TPlaylistEntry> Entries;
    // Empty on success; else why the file could not be read at all.
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
};

// Reads a playlist file; the format from the extension, or from the contents ("[playlist]"
// starts a PLS file) when the extension names none.
TPlaylistReadResult ReadPlaylistFile(const QString &file);
// The entries of a playlist's bytes; relative paths are taken from `folder`.
QList<TPlaylistEntry> ParsePlaylist(const QByteArray &bytes, TPlaylistFormat format,
                                    const QString &folder);

// Writes the entries; the format from the extension (M3U8 when it names none).
// Returns an empty string on success, else the reason.
QString WritePlaylistFile(const QString &file, const QList<TPlaylistEntry> &entries);
QByteArray FormatPlaylist(const QList<TPlaylistEntry> &entries, TPlaylistFormat format,
                          const QString &folder);

// Playlist files larger than this (bytes) are refused rather than read into memory:
// a playlist of 100 000 entries stays far below it.
constexpr qint64 kMaxPlaylistFileBytes = 64 * 1024 * 1024;

#endif
