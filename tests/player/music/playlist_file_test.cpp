// Playlist files: what each format's lines become, and round trips through a file.
#include "playlist_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <random>

namespace {

// Writes and reads playlists in M3U, M3U8 and PLS form and compares the entries that come back.
// Tests of whole files go through WritePlaylistFile and ReadPlaylistFile, while tests of single
// lines hand bytes to ParsePlaylist with a format and the folder that relative paths start from.
// Touch puts files on disk first, because an entry's Available depends on whether its file exists
// when the entry is made. The fixture gives each test fresh temporary folders, so no list or file
// carries over from one test to the next.
void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("not really audio");
}

// A file that cannot be opened reads as empty, so a check that some text is present then fails.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed on return, so a following read by path sees all the bytes. A failed ASSERT
// leaves this helper but not the test that called it.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// ForLocation looks the file up, so it has to be touched before this call if the entry is to be
// available. A length of -1 means unknown.
TPlaylistEntry Entry(const QString &location, const QString &artist, const QString &title,
                     qint64 lengthMs)
{
    TPlaylistEntry entry = TPlaylistEntry::ForLocation(location);
    entry.Artist = artist;
    entry.Title = title;
    entry.LengthMs = lengthMs;
    return entry;
}

// The lists live one level inside Dir, so a test can point to a parent folder with ../ and still
// stay in temporary space. Outside is a separate tree, for files that a list must name by absolute
// path.
class PlaylistFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid() && Outside.isValid());
        Folder = Dir.path() + QStringLiteral("/lists");
        QDir().mkpath(Folder);
    }
    QTemporaryDir Dir;
    QTemporaryDir Outside;
    QString Folder;
};

// Every format keeps non-ASCII names, relative and absolute paths, URLs and missing
// files, titles, artists and lengths (in whole seconds).
TEST_F(PlaylistFileTest, RoundTripKeepsEveryKindOfEntry)
{
    const QString nonAscii = Folder + QStringLiteral("/Ünïcødé – 日本語 ßø.mp3");
    const QString nested = Folder + QStringLiteral("/sub dir/Ελληνικά #1.MP3");
    // In an M3U a line that starts with # is a comment, so this name cannot be written bare.
    const QString hashStart = Folder + QStringLiteral("/#hash.mp3");
    const QString absolute = Outside.path() + QStringLiteral("/elsewhere.mp2");
    const QString missing = Folder + QStringLiteral("/gone.mp3");
    for (const QString &path : {nonAscii, nested, hashStart, absolute})
        Touch(path);
    const QList<TPlaylistEntry> entries = {
        Entry(nonAscii, QStringLiteral("Бјорк"), QStringLiteral("Jóga"), 305000),
        Entry(nested, QString(), QStringLiteral("Only a title"), -1),
        Entry(hashStart, QString(), QString(), -1),
        Entry(absolute, QStringLiteral("A"), QStringLiteral("B"), 61000),
        Entry(QStringLiteral("http://radio.example/stream.mp3"), QString(),
              QStringLiteral("Radio"), -1),
        Entry(missing, QString(), QString(), 1000),
    };
    ASSERT_TRUE(entries[0].Available && entries[3].Available);
    // The URL is unavailable although it is well formed: an entry is available when its file is
    // found on disk. The last file was never touched.
    ASSERT_FALSE(entries[4].Available || entries[5].Available);

    // The upper-case name checks that the extension picks the format whatever its case.
    for (const char *name : {"list.m3u8", "list.m3u", "list.pls", "LIST.PLS"}) {
        SCOPED_TRACE(name);
        const QString file = Folder + QLatin1Char('/') + QLatin1String(name);
        // The returned string is the error text, so an empty one means success.
        ASSERT_EQ(WritePlaylistFile(file, entries), QString());
        const TPlaylistReadResult read = ReadPlaylistFile(file);
        ASSERT_TRUE(read.Ok()) << read.Error.toStdString();
        EXPECT_EQ(read.Entries, entries);

        // Files under the playlist's folder by relative paths, others absolute.
        const QString text = QString::fromUtf8(ReadAll(file));
        EXPECT_TRUE(text.contains(QStringLiteral("sub dir/Ελληνικά #1.MP3")));
        EXPECT_FALSE(text.contains(Folder + QStringLiteral("/sub dir")));
        EXPECT_TRUE(text.contains(absolute));
        // The ./ prefix moves the # off the start of the name. The PLS files are expected to use
        // the same form.
        EXPECT_TRUE(text.contains(QStringLiteral("./#hash.mp3")));
    }
}

TEST_F(PlaylistFileTest, RelativePathsFollowThePlaylistsFolder)
{
    Touch(Folder + QStringLiteral("/a.mp3"));
    Touch(Folder + QStringLiteral("/sub/b.mp3"));
    Touch(Dir.path() + QStringLiteral("/c.mp3"));
    WriteAll(Folder + QStringLiteral("/rel.m3u"), "a.mp3\nsub/b.mp3\n../c.mp3\n./sub/../a.mp3\n");
    const TPlaylistReadResult read = ReadPlaylistFile(Folder + QStringLiteral("/rel.m3u"));
    // The first and last lines name one file and both stay: duplicates are not merged.
    ASSERT_EQ(read.Entries.size(), 4);
    EXPECT_EQ(read.Entries[0].Location, Folder + QStringLiteral("/a.mp3"));
    EXPECT_EQ(read.Entries[1].Location, Folder + QStringLiteral("/sub/b.mp3"));
    EXPECT_EQ(read.Entries[2].Location, Dir.path() + QStringLiteral("/c.mp3"));
    // The path is reduced as well as made absolute: ./sub/../a.mp3 gives the same location as
    // a.mp3.
    EXPECT_EQ(read.Entries[3].Location, Folder + QStringLiteral("/a.mp3"));
    for (const TPlaylistEntry &entry : read.Entries)
        EXPECT_TRUE(entry.Available) << entry.Location.toStdString();
}

// Lines as other programs write them, one case per row.
TEST_F(PlaylistFileTest, LinesOfOtherProgramsTable)
{
    Touch(Folder + QStringLiteral("/a b.mp3"));
    Touch(Folder + QStringLiteral("/Café.mp3"));
    Touch(Folder + QStringLiteral("/win/x.mp3"));
    const QString a = Folder + QStringLiteral("/a b.mp3");
    // Encoding turns the space in the name into %20, which the reader has to turn back to find the
    // file.
    const QByteArray fileUrl = QUrl::fromLocalFile(a).toEncoded();
    struct Case {
        const char *what;
        TPlaylistFormat format;
        // Bytes and not a QString, because some rows test the decoding. A lone E9 byte is not
        // valid UTF-8, so the plain .m3u row is expected to be read as Latin-1, where E9 is é.
        QByteArray bytes;
        QString location;
        bool available;
        QString artist, title;
        qint64 lengthMs;
    };
    // The info text splits at its first " - ", so "Art - Tit - le" gives artist "Art" and title
    // "Tit - le", and text without that separator is all title. A length of 12.5 seconds becomes
    // 12500 ms. Attributes between the length and the comma are dropped. Blank lines and other
    // comments between an info line and its path do not break the link, and spaces around a path
    // are trimmed.
    const Case cases[] = {
        {"file URL, percent-encoded", TPlaylistFormat::M3u, fileUrl + "\n", a, true, {}, {}, -1},
        {"http URL kept, unavailable", TPlaylistFormat::M3u, "http://host/x.mp3\n",
         QStringLiteral("http://host/x.mp3"), false, {}, {}, -1},
        {"missing file kept, unavailable", TPlaylistFormat::M3u, "nothere.mp3\n",
         Folder + QStringLiteral("/nothere.mp3"), false, {}, {}, -1},
        {"extended info with a fraction", TPlaylistFormat::M3u,
         "#EXTM3U\r\n#EXTINF:12.5,Art - Tit - le\r\na b.mp3\r\n", a, true,
         QStringLiteral("Art"), QStringLiteral("Tit - le"), 12500},
        {"extended info with attributes, unknown length", TPlaylistFormat::M3u8,
         "#EXTINF:-1 tvg-id=\"x\",Only\na b.mp3\n", a, true, {}, QStringLiteral("Only"), -1},
        {"other comments ignored, info applies to the next path only", TPlaylistFormat::M3u,
         "#EXTINF:5,T\n#EXTGRP:x\n\n  a b.mp3  \n", a, true, {}, QStringLiteral("T"), 5000},
        {"UTF-8 with a byte order mark", TPlaylistFormat::M3u, "\xEF\xBB\xBF" "Caf\xC3\xA9.mp3\n",
         Folder + QStringLiteral("/Café.mp3"), true, {}, {}, -1},
        {"Latin-1 in a plain .m3u", TPlaylistFormat::M3u, "Caf\xE9.mp3\n",
         Folder + QStringLiteral("/Café.mp3"), true, {}, {}, -1},
        {"Windows separators", TPlaylistFormat::M3u, "win\\x.mp3\r\n",
         Folder + QStringLiteral("/win/x.mp3"), true, {}, {}, -1},
        {"PLS keys in any order and case", TPlaylistFormat::Pls,
         "[playlist]\nnumberofentries=7\ntitle1=Art - Song\nLength1=3\nFILE1=a b.mp3\n", a, true,
         QStringLiteral("Art"), QStringLiteral("Song"), 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<TPlaylistEntry> entries = ParsePlaylist(c.bytes, c.format, Folder);
        // Each row must give exactly one entry. For the PLS row this also shows that its claim of
        // 7 entries is ignored.
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].Location, c.location);
        EXPECT_EQ(entries[0].Available, c.available);
        EXPECT_EQ(entries[0].Artist, c.artist);
        EXPECT_EQ(entries[0].Title, c.title);
        EXPECT_EQ(entries[0].LengthMs, c.lengthMs);
    }
}

TEST_F(PlaylistFileTest, PlsEntriesGoByTheirNumbers)
{
    // The numbers sort by value, since as text 10 would come before 3. Gaps are allowed, a title
    // without a file makes no entry, and the count of 99 adds none.
    const QList<TPlaylistEntry> entries = ParsePlaylist(
        "[playlist]\nFile3=c.mp3\nFile1=a.mp3\nTitle2=no file\nFile10=j.mp3\nNumberOfEntries=99\n",
        TPlaylistFormat::Pls, Folder);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].Location.endsWith(QStringLiteral("/a.mp3")));
    EXPECT_TRUE(entries[1].Location.endsWith(QStringLiteral("/c.mp3")));
    EXPECT_TRUE(entries[2].Location.endsWith(QStringLiteral("/j.mp3")));
}

TEST_F(PlaylistFileTest, UnreadablePlaylistsSayWhy)
{
    EXPECT_FALSE(ReadPlaylistFile(Folder + QStringLiteral("/none.m3u")).Ok());
    // A folder exists but cannot be read as a list, so it has to be reported like a missing file.
    EXPECT_FALSE(ReadPlaylistFile(Folder).Ok());
    EXPECT_FALSE(WritePlaylistFile(Folder + QStringLiteral("/no/such/folder/x.m3u8"), {}).isEmpty());
    // An empty playlist is a playlist.
    WriteAll(Folder + QStringLiteral("/empty.pls"), "");
    const TPlaylistReadResult empty = ReadPlaylistFile(Folder + QStringLiteral("/empty.pls"));
    EXPECT_TRUE(empty.Ok());
    EXPECT_TRUE(empty.Entries.isEmpty());
}

TEST_F(PlaylistFileTest, FormatFromExtensionOrContents)
{
    EXPECT_EQ(PlaylistFormatOf(QStringLiteral("a.M3U")), TPlaylistFormat::M3u);
    EXPECT_EQ(PlaylistFormatOf(QStringLiteral("/x/a.m3u8")), TPlaylistFormat::M3u8);
    EXPECT_EQ(PlaylistFormatOf(QStringLiteral("a.pls")), TPlaylistFormat::Pls);
    EXPECT_FALSE(PlaylistFormatOf(QStringLiteral("a.mp3")).has_value());
    Touch(Folder + QStringLiteral("/a.mp3"));
    WriteAll(Folder + QStringLiteral("/noext"), "[playlist]\nFile1=a.mp3\n");
    // The name has no extension, so the [playlist] line has to settle the format. Read as M3U,
    // these two lines would have given two entries.
    const TPlaylistReadResult read = ReadPlaylistFile(Folder + QStringLiteral("/noext"));
    ASSERT_EQ(read.Entries.size(), 1);
    EXPECT_TRUE(read.Entries[0].Available);
}

// Bytes that are no playlist (random, binary, enormous lines) give entries or none, and
// never a crash; every line of an M3U that is not a comment is an entry.
TEST_F(PlaylistFileTest, AnyBytesAreSafe)
{
    // The fixed seed makes the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(random() % 4096), '\0');
        // At least one byte in eight becomes a line break, which gives many short lines instead of
        // a few long ones.
        for (char &byte : bytes)
            byte = char(random() % 8 == 0 ? '\n' : random() % 256);
        for (const TPlaylistFormat format : {TPlaylistFormat::M3u, TPlaylistFormat::M3u8, TPlaylistFormat::Pls})
            ParsePlaylist(bytes, format, Folder);
    }
    // The first line is 1048576 characters long. The info line's length does not fit in 64 bits
    // and belongs to b, the path after it.
    const QByteArray longLine = QByteArray(1 << 20, 'a') + "\n#EXTINF:99999999999999999999,x\nb\n";
    const QList<TPlaylistEntry> entries = ParsePlaylist(longLine, TPlaylistFormat::M3u, Folder);
    ASSERT_EQ(entries.size(), 2);
    // A length that cannot be held becomes unknown; it is neither wrapped nor cut to a limit.
    EXPECT_EQ(entries[1].LengthMs, -1);
    EXPECT_FALSE(entries[0].Available);
    // An entry number that is negative or too large to hold makes its line count for nothing.
    EXPECT_TRUE(ParsePlaylist("[playlist]\nFile99999999999999999999999=a\nFile-1=b\n",
                              TPlaylistFormat::Pls, Folder).isEmpty());
}

} // namespace

namespace {

// Names with a line break, a carriage return, spaces at their ends or a start that reads
// as a URL come back from every format as they were: a line cannot carry them, so they
// are written as file:// URLs.
TEST_F(PlaylistFileTest, NamesALineCannotCarryRoundTrip)
{
    // Written relative to the list, "file:odd.mp3" would start like a URL, and " spaced .mp3"
    // would lose its first space to the trimming of lines. The plain name is there for comparison,
    // and the last one tests a path outside the list's folder.
    const QStringList names = {
        Folder + QStringLiteral("/two\nlines.mp3"), Folder + QStringLiteral("/carriage\rreturn.mp3"),
        Folder + QStringLiteral("/both\r\n.mp3"),   Folder + QStringLiteral("/ spaced .mp3"),
        Folder + QStringLiteral("/file:odd.mp3"),   Folder + QStringLiteral("/plain.mp3"),
        Outside.path() + QStringLiteral("/far\naway.mp3"),
    };
    QList<TPlaylistEntry> entries;
    for (const QString &name : names) {
        Touch(name);
        entries.append(Entry(name, QStringLiteral("Line\nbreak"), QStringLiteral("Title\r"), 61000));
    }
    for (const char *list : {"breaks.m3u8", "breaks.m3u", "breaks.pls"}) {
        SCOPED_TRACE(list);
        const QString file = Folder + QLatin1Char('/') + QLatin1String(list);
        ASSERT_EQ(WritePlaylistFile(file, entries), QString());
        const TPlaylistReadResult read = ReadPlaylistFile(file);
        ASSERT_TRUE(read.Ok()) << read.Error.toStdString();
        ASSERT_EQ(read.Entries.size(), entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(read.Entries[i].Location, names[i]) << i;
            EXPECT_TRUE(read.Entries[i].Available) << i;
            // Artist text is not restored exactly, as names are: its line break comes back as a
            // space.
            EXPECT_EQ(read.Entries[i].Artist, QStringLiteral("Line break")) << i;
            EXPECT_EQ(read.Entries[i].LengthMs, 61000) << i;
        }
    }
}

// Lines no file can be named by: one of 10 MB is kept as an entry that cannot be
// played (never looked up, shown cut short), a title of 10 MB is cut, and a file URL
// whose name holds an encoded NUL (it would open the name before the NUL) is passed over.
TEST_F(PlaylistFileTest, LinesNoFileCanBeNamedByAreBounded)
{
    Touch(Folder + QStringLiteral("/a.mp3"));
    Touch(Folder + QStringLiteral("/b.mp3"));
    // This file has to exist: a name cut at the NUL would then find it and show up as a fourth
    // entry.
    Touch(Folder + QStringLiteral("/sine.mp3"));
    const QByteArray nul = "file://" + QFile::encodeName(Folder) + "/sine.mp3%00.txt";
    const QByteArray longLine(10 * 1024 * 1024, 'x');
    WriteAll(Folder + QStringLiteral("/hostile.m3u8"),
             "#EXTM3U\n#EXTINF:5," + longLine + "\na.mp3\n" + longLine + "\n" + nul + "\nb.mp3\n");
    WriteAll(Folder + QStringLiteral("/hostile.pls"),
             "[playlist]\nFile1=a.mp3\nTitle1=" + longLine + "\nFile2=" + longLine + "\nFile3=" +
                 nul + "\nFile4=b.mp3\n");
    for (const char *list : {"hostile.m3u8", "hostile.pls"}) {
        SCOPED_TRACE(list);
        const TPlaylistReadResult read = ReadPlaylistFile(Folder + QLatin1Char('/') + QLatin1String(list));
        ASSERT_TRUE(read.Ok());
        // Four paths go in and three come out. The one dropped does not end the reading, as b.mp3
        // after it is still found.
        ASSERT_EQ(read.Entries.size(), 3);
        EXPECT_EQ(read.Entries[0].Location, Folder + QStringLiteral("/a.mp3"));
        EXPECT_EQ(read.Entries[0].Title.size(), kMaxTagTextLength);
        // The location keeps its full length, the folder, a slash and 10 MB of name; it is
        // DisplayName that gets cut.
        EXPECT_EQ(read.Entries[1].Location.size(), Folder.size() + 1 + longLine.size());
        EXPECT_FALSE(read.Entries[1].Available);
        EXPECT_EQ(read.Entries[1].DisplayName().size(), kMaxTagTextLength);
        EXPECT_EQ(read.Entries[2].Location, Folder + QStringLiteral("/b.mp3"));
    }
}

} // namespace
