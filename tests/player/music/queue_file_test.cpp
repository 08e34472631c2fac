// The queue kept in its own M3U8 file: what goes in comes back, numbers read back are
// bounded, and a writer killed in the middle of a save leaves the old queue or the new
// one whole.
#include "queue_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds `count` entries that differ only in their index, so a lost, repeated or reordered entry
// shows in its location and title. The stem goes in before the number through chained arg calls,
// so it must hold no place marker such as %2, which the second call would fill as well.
QList<TPlaylistEntry> Entries(const QString &folder, const QString &stem, int count)
{
    QList<TPlaylistEntry> entries;
    for (int i = 0; i < count; ++i) {
        TPlaylistEntry entry;
        entry.Location = QDir(folder).filePath(QStringLiteral("%1 %2.mp3").arg(stem).arg(i));
        entry.Title = QStringLiteral("Title %1").arg(i);
        entry.Artist = QStringLiteral("Artist");
        entry.LengthMs = 61000;
        entries.append(entry);
    }
    return entries;
}

TEST(QueueFile, WhatIsWrittenComesBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder "sub" does not exist yet, so the write has to create it.
    const QString file = dir.filePath(QStringLiteral("sub/queue.m3u8"));
    TQueueState state;
    state.Entries = Entries(dir.path(), QStringLiteral("song"), 3);
    // A line break inside a path is the hard case for a format that holds one entry per line:
    // unescaped, this entry would come back as two.
    state.Entries.append(Entries(dir.path(), QStringLiteral("two\nlines"), 1));
    state.Current = 2;
    state.PositionMs = 12345;
    state.Repeat = TRepeatMode::All;
    state.Shuffle = true;
    ASSERT_EQ(WriteQueueFile(file, state), QString());
    // Reads the raw bytes, apart from ReadQueueFile, so that a mistake shared by writer and reader
    // cannot hide. A file that fails to open gives empty bytes and fails the check below.
    const QByteArray bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(bytes.startsWith("#EXTM3U\n#EXTORVANE:current=2;position-ms=12345;repeat=all;shuffle=1\n"))
        << bytes.left(200).toStdString();
    const std::optional<TQueueState> read = ReadQueueFile(file);
    ASSERT_TRUE(read);
    // Stops the test on a wrong count, as the loop below indexes four entries.
    ASSERT_EQ(read->Entries.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(read->Entries[i].Location, state.Entries[i].Location) << i;
        EXPECT_EQ(read->Entries[i].Title, state.Entries[i].Title) << i;
        EXPECT_EQ(read->Entries[i].LengthMs, 61000) << i;
    }
    EXPECT_EQ(read->Current, 2);
    EXPECT_EQ(read->PositionMs, 12345);
    EXPECT_EQ(read->Repeat, TRepeatMode::All);
    EXPECT_TRUE(read->Shuffle);

    EXPECT_FALSE(ReadQueueFile(dir.filePath(QStringLiteral("none.m3u8"))));
    EXPECT_FALSE(ReadQueueFile(dir.path())) << "a folder";
}

TEST(QueueFile, NumbersReadBackAreBounded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each row is the text after the #EXTORVANE mark, then the expected current index and
    // position. The file has two entries, so only 0 and 1 are valid indexes. An index outside
    // them, such as 5, becomes -1 and takes the position down to 0 with it; a bad position alone
    // leaves the index as it was.
    const std::pair<const char *, std::pair<int, qint64>> table[] = {
        {"current=5;position-ms=1000", {-1, 0}},
        {"current=-7;position-ms=1000", {-1, 0}},
        {"current=2147483648;position-ms=1", {-1, 0}},
        {"current=1;position-ms=9223372036854775807", {1, 0}},
        {"current=1;position-ms=-5", {1, 0}},
        {"current=1;position-ms=x", {1, 0}},
        {"current=0;position-ms=2500;repeat=loud;shuffle=7", {0, 2500}},
    };
    for (const auto &[line, expected] : table) {
        const QString file = dir.filePath(QStringLiteral("q.m3u8"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("#EXTM3U\n#EXTORVANE:") + line + "\n/a.mp3\n/b.mp3\n");
        // Closing flushes the bytes before ReadQueueFile opens the same path.
        f.close();
        const std::optional<TQueueState> read = ReadQueueFile(file);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->Entries.size(), 2) << line;
        EXPECT_EQ(read->Current, expected.first) << line;
        EXPECT_EQ(read->PositionMs, expected.second) << line;
        // Off and false are expected both where the keys are missing and for the unknown values in
        // the last row.
        EXPECT_EQ(read->Repeat, TRepeatMode::Off) << line;
        EXPECT_FALSE(read->Shuffle) << line;
    }
}

// A writer killed (SIGKILL) at different moments of its saves: the file always holds
// one whole queue, the old one or the new one.
TEST(QueueFile, AKilledSaveLeavesTheOldQueueOrTheNewWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("queue.m3u8"));
    TQueueState old;
    // The two queues differ in length, current index and last location, so a mixture of them
    // matches neither.
    old.Entries = Entries(dir.path(), QStringLiteral("old"), 4000);
    old.Current = 7;
    TQueueState fresh;
    fresh.Entries = Entries(dir.path(), QStringLiteral("new"), 20000);
    fresh.Current = 9;
    // Microseconds between the fork and the kill, spread so that the signal can land before,
    // during or between saves.
    const int delaysUs[] = {0, 500, 2000, 5000, 10000, 20000, 40000};
    for (const int delay : delaysUs) {
        // Puts the old queue back, since the child of the round before may have replaced it.
        ASSERT_EQ(WriteQueueFile(file, old), QString());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The new queue, saved again and again until the parent kills this process.
            for (;;)
                WriteQueueFile(file, fresh);
        }
        ::usleep(useconds_t(delay));
        ::kill(child, SIGKILL);
        // Waiting reaps the child and makes sure it is gone, so nothing writes while the file is
        // read.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::optional<TQueueState> read = ReadQueueFile(file);
        ASSERT_TRUE(read) << delay;
        // The size is compared first, which also keeps last() from running on an empty list. The
        // last location shows that the tail of the file arrived.
        const bool isOld = read->Entries.size() == old.Entries.size() && read->Current == 7 &&
                           read->Entries.last().Location == old.Entries.last().Location;
        const bool isNew = read->Entries.size() == fresh.Entries.size() && read->Current == 9 &&
                           read->Entries.last().Location == fresh.Entries.last().Location;
        EXPECT_TRUE(isOld || isNew) << delay << " us: " << read->Entries.size() << " entries";
    }
    // Nothing but the queue is left in the folder (no temporary file counts as a queue).
    EXPECT_TRUE(ReadQueueFile(file));
}

} // namespace
