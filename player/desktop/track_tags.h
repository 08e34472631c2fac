// The title, artist and album of an audio file, read from its tags with TagLib.
//
// An MPEG audio file may carry an ID3 version 2 tag (versions 2.2, 2.3 and 2.4) at its
// start, an APE tag and an ID3 version 1 tag at its end. Each field comes from the first
// of these that has it, in that order: ID3v2 holds the fullest texts (any length, any
// script), ID3v1 the poorest (30 Latin-1 characters).
//
// A file whose ID3v2 tags at the start are out of all proportion (see leading_tags.h)
// is read for its ID3v1 tag alone: reading the rest would hold the reader for seconds.
// Anything but a regular file gives no tags and is never opened for reading.
#ifndef ORVANE_TRACK_TAGS_H
#define ORVANE_TRACK_TAGS_H

#include <QString>

struct TTrackTags {
    QString Title;
    QString Artist;
    QString Album;
    // Milliseconds, from the stream's header frames (or its bitrate and size) as the tag
    // reader estimates them; -1 when not asked for or unknown.
    qint64 LengthMs = -1;

    bool IsEmpty() const { return Title.isEmpty() && Artist.isEmpty() && Album.isEmpty(); }
    // "Artist - Title", the title alone, or empty.
    QString DisplayName() const;
};

// The tags of File; empty fields where no tag has them or the file cannot be read. With
// WithLength the length too (it costs a look at the first frames).
TTrackTags ReadTrackTags(const QString &file, bool withLength = false);

#endif
