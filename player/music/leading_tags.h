// How far the ID3v2 tags at the start of a file reach, found header by header.
//
// A tag reader (TagLib) reads every ID3v2 tag at a file's start into memory before the
// first frame: a file can chain millions of empty 10-byte tag headers (50 MB of them
// keep a reader busy for half a minute) or declare a 200 MB picture. Before such a
// reader is let loose, the chain is measured here from its 10-byte headers alone, at
// most kMaxLeadingTags of them, and a file whose tags reach beyond kMaxLeadingTagBytes
// or that chains more tags than that is read for its ID3v1 tag only.
//
// Only regular files are measured: the file is opened without blocking (a FIFO would
// wait for a writer) and anything else is reported as not regular.
#ifndef ORVANE_LEADING_TAGS_H
#define ORVANE_LEADING_TAGS_H

#include <QString>
#include <QtGlobal>

struct TLeadingTags {
    bool Regular = false;    // a regular file that could be opened
    qint64 FileBytes = 0;
    qint64 Bytes = 0;        // where the chain of ID3v2 tags ends (0: none)
    int Count = 0;           // tags in the chain, counted up to the first one too many
    bool TooLarge = false;   // beyond kMaxLeadingTagBytes or kMaxLeadingTags

    // A regular file whose tags a tag reader may read whole.
    bool Readable() const { return Regular && !TooLarge; }
};

// 16 MiB: a cover picture of a few megabytes passes, a 200 MB one does not.
constexpr qint64 kMaxLeadingTagBytes = 16 * 1024 * 1024;
// Real files carry one ID3v2 tag, seldom two (one appended by a second tagger).
constexpr int kMaxLeadingTags = 8;

TLeadingTags MeasureLeadingTags(const QString &file);

// The last `count` bytes of a regular file (fewer when it is shorter), read without
// blocking; empty for anything else.
QByteArray ReadFileTail(const QString &file, int count);

#endif
