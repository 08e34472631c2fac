// The ID3v2 chain at a file's start, measured from its headers before a tag reader is
// let loose on it; and ReplayGain left unread where the chain is out of all proportion.
#include "leading_tags.h"
#include "replay_gain.h"

#include "tag_blocks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace tag_blocks;

// Writes files that begin with chosen ID3v2 headers and checks what MeasureLeadingTags makes of
// them: how many tags and bytes stand before the audio, and whether that is too much. EmptyTag
// supplies the smallest tag, a ten-byte header with a size of zero, for joining into chains. The
// remaining tests cover paths that are not regular files, and show that ReadReplayGain gives up on
// a gain that lies behind too long a chain.
QByteArray EmptyTag(char flags = 0)
{
    // The length is passed because the literal holds a zero byte, where a plain C string would
    // end.
    QByteArray tag("ID3\x04\x00", 5);
    tag.append(flags);
    tag.append(4, '\0');
    // The footer adds ten bytes that the size field does not count, hence 20 bytes for this tag in
    // the table below.
    if (flags & 0x10)
        tag.append(QByteArray("3DI\x04\x00\x10\x00\x00\x00\x00", 10)); // the footer
    return tag;
}

TEST(MeasureLeadingTags, CountsTheChainFromItsHeaders)
{
    const QByteArray audio(512, '\x55');
    const QByteArray one = Id3v2(3, {{"TIT2", QStringLiteral("A title")}});
    QByteArray nine;
    for (int i = 0; i < 9; ++i)
        nine += EmptyTag();
    struct Case {
        const char *Name;
        QByteArray Content;
        qint64 Bytes;
        int Count;
        bool TooLarge;
    };
    // There are two limits: nine empty tags make just 90 bytes but are too many, and a single 17
    // MB tag is too big. That tag's bytes are not in the file, so its 17825802 comes from the
    // header alone. Size bytes carry seven bits each, so one of 0x80 makes the header invalid and
    // it counts as no tag.
    const Case cases[] = {
        {"no tag", audio, 0, 0, false},
        {"one tag", one + audio, one.size(), 1, false},
        {"a tag with a footer", EmptyTag(0x10) + audio, 20, 1, false},
        {"two tags", one + one + audio, 2 * one.size(), 2, false},
        {"nine empty tags", nine + audio, 9 * 10, 9, true},
        {"a header cut short", QByteArray("ID3\x03\x00", 5), 0, 0, false},
        {"a size with its top bit set", QByteArray("ID3\x03\x00\x00\x80\x00\x00\x00", 10) + audio,
         0, 0, false},
        {"a 17 MB tag", QByteArray("ID3\x03\x00\x00", 6) + Syncsafe(17 * 1024 * 1024) + audio,
         10 + 17 * 1024 * 1024, 1, true},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.Name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Content);
        // Closing writes out the buffered bytes before the file is measured by its path.
        file.close();
        const TLeadingTags tags = MeasureLeadingTags(path);
        EXPECT_TRUE(tags.Regular) << c.Name;
        EXPECT_EQ(tags.FileBytes, c.Content.size()) << c.Name;
        EXPECT_EQ(tags.Bytes, c.Bytes) << c.Name;
        EXPECT_EQ(tags.Count, c.Count) << c.Name;
        EXPECT_EQ(tags.TooLarge, c.TooLarge) << c.Name;
    }
}

TEST(MeasureLeadingTags, OnlyRegularFilesAreMeasuredAndNoneIsWaitedOn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("f.mp3"));
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so a
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, folder.path(), QStringLiteral("/dev/zero"),
                                folder.filePath(QStringLiteral("missing.mp3"))}) {
        EXPECT_FALSE(MeasureLeadingTags(path).Regular) << path.toStdString();
        EXPECT_FALSE(MeasureLeadingTags(path).Readable()) << path.toStdString();
        EXPECT_TRUE(ReadFileTail(path, 128).isEmpty()) << path.toStdString();
    }
    EXPECT_EQ(ReadReplayGain(fifo), TReplayGainInfo());
}

// A gain behind a chain of a thousand empty tags is not looked for: the chain alone
// would hold a tag reader for long.
TEST(MeasureLeadingTags, ReplayGainBehindAHugeChainIsLeftUnread)
{
    // A TXXX frame holds a description and a value with a zero character between them.
    const auto txxx = std::pair<QByteArray, QString>{
        "TXXX", QStringLiteral("REPLAYGAIN_TRACK_GAIN") + QChar(0) + QStringLiteral("-6.00 dB")};
    const QByteArray tagged = Id3v2(4, {txxx});
    QByteArray chain;
    for (int i = 0; i < 1000; ++i)
        chain += EmptyTag();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString plain = folder.filePath(QStringLiteral("plain.mp3"));
    const QString hostile = folder.filePath(QStringLiteral("hostile.mp3"));
    for (const auto &[path, content] :
         {std::pair{plain, tagged}, std::pair{hostile, chain + tagged}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content + QByteArray(1024, '\0'));
    }
    // The plain file proves that the tag itself can be read, so the missing gain in the other file
    // is due to the chain.
    EXPECT_EQ(ReadReplayGain(plain).TrackGainDb, std::optional<double>(-6.0));
    EXPECT_FALSE(ReadReplayGain(hostile).HasGain());
}

} // namespace
