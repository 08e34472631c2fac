// ReadTrackTags on files built byte by byte: every tag kind the player reads, and which
// one wins where a file holds several.
#include "track_tags.h"

#include "tag_blocks.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace tag_blocks;

// Stands for the audio between the tags; the tag reader does not look into it.
const QByteArray kAudio(2048, '\0');

struct TagCase {
    const char *Name;
    QByteArray Content;
    const char *Title;
    const char *Artist;
    const char *Album;
};

TEST(ReadTrackTags, EveryTagKindAndTheirOrder)
{
    const Fields v2 = {{"TIT2", QStringLiteral("Title 2.3")}, {"TPE1", QStringLiteral("Artist 2.3")},
                       {"TALB", QStringLiteral("Album 2.3")}};
    const QString greek = QString::fromUtf8("\xce\x9d\xcf\x8d\xcf\x87\xcf\x84\xce\xb1"); // Νύχτα
    const TagCase cases[] = {
        {"ID3v2.2", Id3v2(2, {{"TT2", QStringLiteral("Title 2.2")}, {"TP1", QStringLiteral("Artist 2.2")},
                              {"TAL", QStringLiteral("Album 2.2")}}) + kAudio,
         "Title 2.2", "Artist 2.2", "Album 2.2"},
        {"ID3v2.3", Id3v2(3, v2) + kAudio, "Title 2.3", "Artist 2.3", "Album 2.3"},
        {"ID3v2.4 in UTF-8", Id3v2(4, {{"TIT2", greek}, {"TPE1", QStringLiteral("Artist 2.4")}}) + kAudio,
         "\xce\x9d\xcf\x8d\xcf\x87\xcf\x84\xce\xb1", "Artist 2.4", ""},
        {"APE", kAudio + Ape({{"Title", QStringLiteral("Ape Title")}, {"Artist", QStringLiteral("Ape Artist")},
                              {"Album", QStringLiteral("Ape Album")}}),
         "Ape Title", "Ape Artist", "Ape Album"},
        {"ID3v1", kAudio + Id3v1(QStringLiteral("V1 Title"), QStringLiteral("V1 Artist"), QStringLiteral("V1 Album")),
         "V1 Title", "V1 Artist", "V1 Album"},
        {"ID3v2 before APE before ID3v1",
         Id3v2(3, {{"TIT2", QStringLiteral("Title 2.3")}}) + kAudio +
             Ape({{"Title", QStringLiteral("Ape Title")}, {"Artist", QStringLiteral("Ape Artist")}}) +
             Id3v1(QStringLiteral("V1 Title"), QStringLiteral("V1 Artist"), QStringLiteral("V1 Album")),
         "Title 2.3", "Ape Artist", "V1 Album"},
        {"ID3v1 fills what ID3v2 lacks",
         Id3v2(4, {{"TPE1", QStringLiteral("Artist 2.4")}}) + kAudio +
             Id3v1(QStringLiteral("V1 Title"), QStringLiteral("V1 Artist"), {}),
         "V1 Title", "Artist 2.4", ""},
        {"no tags", kAudio, "", "", ""},
        {"empty file", QByteArray(), "", "", ""},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int number = 0;
    for (const TagCase &c : cases) {
        // Names of every kind the player is given: the reader goes by content.
        const char *endings[] = {".mp3", ".mp2", ".mpeg", ""};
        const QString path = folder.filePath(QStringLiteral("file%1%2").arg(number).arg(
            QLatin1String(endings[number % 4])));
        ++number;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Content);
        file.close();
        const TTrackTags tags = ReadTrackTags(path);
        EXPECT_EQ(tags.Title, QString::fromUtf8(c.Title)) << c.Name;
        EXPECT_EQ(tags.Artist, QString::fromUtf8(c.Artist)) << c.Name;
        EXPECT_EQ(tags.Album, QString::fromUtf8(c.Album)) << c.Name;
    }
    EXPECT_TRUE(ReadTrackTags(folder.filePath(QStringLiteral("missing.mp3"))).IsEmpty());
    EXPECT_TRUE(ReadTrackTags(folder.path()).IsEmpty()) << "a folder";
}

// Files whose ID3v2 tags at the start are out of all proportion: a chain of empty tag
// headers, a tag that declares a 200 MB picture (a sparse file: nothing of it is
// written). The tag reader is not let loose on them; their ID3v1 tag still names them.
TEST(ReadTrackTags, AFileWithHugeLeadingTagsIsReadForItsId3v1TagAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray v1 = Id3v1(QStringLiteral("V1 Title"), QStringLiteral("V1 Artist"), {});
    const QByteArray titled = Id3v2(3, {{"TIT2", QStringLiteral("Hidden")}});

    QByteArray emptyHeaders;
    for (int i = 0; i < 1000; ++i)
        emptyHeaders += QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10);
    const QString chain = folder.filePath(QStringLiteral("chain.mp3"));
    {
        QFile file(chain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(emptyHeaders + titled + kAudio + v1);
    }
    const QString picture = folder.filePath(QStringLiteral("picture.mp3"));
    {
        constexpr qint64 kDeclared = 200 * 1024 * 1024;
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("ID3\x03\x00\x00", 6) + Syncsafe(quint32(kDeclared)));
        ASSERT_TRUE(file.resize(10 + kDeclared + kAudio.size()));
        file.seek(file.size());
        file.write(v1);
    }
    for (const QString &path : {chain, picture}) {
        const TTrackTags tags = ReadTrackTags(path);
        EXPECT_EQ(tags.Title, QStringLiteral("V1 Title")) << path.toStdString();
        EXPECT_EQ(tags.Artist, QStringLiteral("V1 Artist")) << path.toStdString();
    }
    // Two tags, as a second tagger leaves them, are read as ever.
    const QString two = folder.filePath(QStringLiteral("two.mp3"));
    {
        QFile file(two);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(titled + Id3v2(3, {}) + kAudio + v1);
    }
    EXPECT_EQ(ReadTrackTags(two).Title, QStringLiteral("Hidden"));
}

// Names that are no regular file give no tags and are never opened for reading: a FIFO
// opened so would wait for a writer for ever.
TEST(ReadTrackTags, AFifoOrADeviceGivesNoTags)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("f.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(ReadTrackTags(fifo).IsEmpty());
    EXPECT_TRUE(ReadTrackTags(QStringLiteral("/dev/zero")).IsEmpty());
}

TEST(ReadTrackTags, DisplayName)
{
    EXPECT_EQ((TTrackTags{QStringLiteral("T"), QStringLiteral("A"), {}}).DisplayName(),
              QStringLiteral("A - T"));
    EXPECT_EQ((TTrackTags{QStringLiteral("T"), {}, QStringLiteral("B")}).DisplayName(),
              QStringLiteral("T"));
    EXPECT_TRUE((TTrackTags{{}, QStringLiteral("A"), {}}).DisplayName().isEmpty());
}

} // namespace
