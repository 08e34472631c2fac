#include "track_tags.h"

#include "leading_tags.h"

#include <QFile>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <initializer_list>

namespace {

// A tag's text as far as any display shows it: a title of megabytes would be laid out
// by every view that shows it.
constexpr int kMaxFieldLength = 1024; // characters

QString ToQString(const TagLib::String &text)
{
    return QString::fromUtf8(text.toCString(true)).trimmed().left(kMaxFieldLength);
}

// The first non-empty field among the tags, in the order given.
template <class Field>
QString FirstOf(std::initializer_list<const TagLib::Tag *> tags, Field field)
{
    for (const TagLib::Tag *tag : tags) {
        if (tag == nullptr)
            continue;
        const QString text = ToQString((tag->*field)());
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// An ID3v1 tag: "TAG", then title, artist and album of 30 Latin-1 bytes each, padded
// with NULs or spaces, in the last 128 bytes of a file.
TTrackTags ReadId3v1(const QString &file)
{
    constexpr int kTagBytes = 128;
    constexpr int kFieldBytes = 30;
    TTrackTags tags;
    const QByteArray tail = ReadFileTail(file, kTagBytes);
    if (tail.size() != kTagBytes || !tail.startsWith("TAG"))
        return tags;
    auto field = [&tail](int at) {
        QByteArray bytes = tail.mid(at, kFieldBytes);
        const qsizetype end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        return QString::fromLatin1(bytes).trimmed();
    };
    tags.Title = field(3);
    tags.Artist = field(3 + kFieldBytes);
    tags.Album = field(3 + 2 * kFieldBytes);
    return tags;
}

} // namespace

QString TTrackTags::DisplayName() const
{
    if (!Artist.isEmpty() && !Title.isEmpty())
        return Artist + QStringLiteral(" - ") + Title;
    return Title;
}

TTrackTags ReadTrackTags(const QString &file, bool withLength)
{
    // The MPEG reader whatever the name ends in (.mp2, .mpeg, or none); without the
    // audio properties, which the engine gives more exactly.
    const TLeadingTags lead = MeasureLeadingTags(file);
    if (!lead.Regular)
        return {};
    if (lead.TooLarge)
        return ReadId3v1(file);
    const QByteArray name = QFile::encodeName(file);
    TagLib::MPEG::File source(name.constData(), withLength, TagLib::AudioProperties::Average);
    TTrackTags tags;
    if (!source.isOpen())
        return tags;
    if (withLength && source.audioProperties() != nullptr) {
        const int ms = source.audioProperties()->lengthInMilliseconds();
        tags.LengthMs = ms > 0 ? ms : -1;
    }
    // The reader's own lookups do not create missing tags when asked with false.
    const std::initializer_list<const TagLib::Tag *> order = {
        source.ID3v2Tag(false), source.APETag(false), source.ID3v1Tag(false)};
    tags.Title = FirstOf(order, &TagLib::Tag::title);
    tags.Artist = FirstOf(order, &TagLib::Tag::artist);
    tags.Album = FirstOf(order, &TagLib::Tag::album);
    return tags;
}
