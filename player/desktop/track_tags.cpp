#include "track_tags.h"

#include <QFile>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <initializer_list>

namespace {

QString ToQString(const TagLib::String &text)
{
    return QString::fromUtf8(text.toCString(true)).trimmed();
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

} // namespace

QString TTrackTags::DisplayName() const
{
    if (!Artist.isEmpty() && !Title.isEmpty())
        return Artist + QStringLiteral(" - ") + Title;
    return Title;
}

TTrackTags ReadTrackTags(const QString &file)
{
    // The MPEG reader whatever the name ends in (.mp2, .mpeg, or none); without the
    // audio properties, which the engine gives more exactly.
    const QByteArray name = QFile::encodeName(file);
    TagLib::MPEG::File source(name.constData(), false);
    TTrackTags tags;
    if (!source.isOpen())
        return tags;
    // The reader's own lookups do not create missing tags when asked with false.
    const std::initializer_list<const TagLib::Tag *> order = {
        source.ID3v2Tag(false), source.APETag(false), source.ID3v1Tag(false)};
    tags.Title = FirstOf(order, &TagLib::Tag::title);
    tags.Artist = FirstOf(order, &TagLib::Tag::artist);
    tags.Album = FirstOf(order, &TagLib::Tag::album);
    return tags;
}
