// The queue: editing, the order of play under repeat and shuffle, and keeping it in the
// settings.
#include "playlist.h"
#include "playlist_model.h"
#include "equalizer.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Puts TPlaylist through edits and steps and checks which row plays next. AdvanceAfterEnd stands
// for a track that ran out, AdvanceByUser and BackByUser for the user's own steps; each returns
// the new row, or -1 when there is none. Rows shift with edits, so many checks go by the number in
// the made-up /music/N.mp3 names that Entries hands out. The shuffle tests set a seed before
// shuffle goes on, which makes their orders repeatable. Later tests send the queue through a
// settings file and listen to the signals of TPlaylistModel.
QList<TPlaylistEntry> Entries(int count)
{
    QList<TPlaylistEntry> entries;
    for (int i = 0; i < count; ++i) {
        TPlaylistEntry entry;
        entry.Location = QStringLiteral("/music/%1.mp3").arg(i);
        entries.append(entry);
    }
    return entries;
}

// The file number of a row ("/music/N.mp3" -> N).
int NumberAt(const TPlaylist &list, int row)
{
    // "/music/3.mp3" is cut to "3.mp3", then to "3". A row of -1 passes straight through, so the
    // result of a step that led nowhere can be given to this function too.
    return row < 0 ? -1 : list.At(row).Location.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
}

// End is kept apart from Next because repeat one treats them differently: a track that ends plays
// again, but the user's Next moves on.
enum class Op { End, Next, Previous };

// Without shuffle, in a queue of four: from a row, an operation under a repeat mode
// leads to a row (-1: none; the current entry then stays).
TEST(PlaylistOrderTest, RepeatTable)
{
    struct Case {
        TRepeatMode repeat;
        Op op;
        int from;
        int to;
    };
    // Repeat off stops at both ends and repeat all wraps, 3 to 0 and 0 to 3. Repeat one stays put
    // at a track's end, while Next and Previous move and wrap as under repeat all. With nothing
    // current, the end of a track leads to row 0.
    const Case cases[] = {
        {TRepeatMode::Off, Op::End, 0, 1},      {TRepeatMode::Off, Op::End, 3, -1},
        {TRepeatMode::Off, Op::Next, 3, -1},    {TRepeatMode::Off, Op::Previous, 0, -1},
        {TRepeatMode::Off, Op::Previous, 2, 1}, {TRepeatMode::Off, Op::End, -1, 0},
        {TRepeatMode::All, Op::End, 3, 0},      {TRepeatMode::All, Op::Next, 3, 0},
        {TRepeatMode::All, Op::Previous, 0, 3}, {TRepeatMode::All, Op::End, 1, 2},
        {TRepeatMode::One, Op::End, 2, 2},      {TRepeatMode::One, Op::End, 3, 3},
        {TRepeatMode::One, Op::Next, 2, 3},     {TRepeatMode::One, Op::Next, 3, 0},
        {TRepeatMode::One, Op::Previous, 0, 3}, {TRepeatMode::One, Op::End, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "repeat " << RepeatModeName(c.repeat).toStdString()
                                        << " op " << int(c.op) << " from " << c.from);
        TPlaylist list;
        list.Append(Entries(4));
        list.SetRepeat(c.repeat);
        list.SetCurrent(c.from);
        const int row = c.op == Op::End ? list.AdvanceAfterEnd()
                        : c.op == Op::Next ? list.AdvanceByUser()
                                           : list.BackByUser();
        EXPECT_EQ(row, c.to);
        // A step that finds no row must leave the current entry as it was.
        EXPECT_EQ(list.Current(), c.to >= 0 ? c.to : c.from);
    }
    TPlaylist empty;
    empty.SetRepeat(TRepeatMode::All);
    // Even repeat all has nothing to wrap round to in an empty queue.
    EXPECT_EQ(empty.AdvanceAfterEnd(), -1);
    EXPECT_EQ(empty.BackByUser(), -1);
}

// Under shuffle each round plays every entry once, starting with the entry that was
// current; repeat all starts a new round, never with the entry just played; repeat off
// ends after one round.
TEST(PlaylistOrderTest, ShuffleRoundsPlayEachEntryOnce)
{
    for (const quint32 seed : {1u, 2u, 3u, 77u, 1234u}) {
        SCOPED_TRACE(seed);
        // One entry is the special case: a new round then has to begin with the entry just played,
        // so the check below skips it.
        for (const int count : {1, 2, 3, 10}) {
            TPlaylist list;
            list.SeedShuffle(seed);
            list.Append(Entries(count));
            // A row from the middle, 5 of 10, so that the order starting with it cannot be
            // confused with simply starting at row 0.
            list.SetCurrent(count / 2);
            list.SetRepeat(TRepeatMode::All);
            // The current entry has to be set before this call, which puts it at the head of the
            // order.
            list.SetShuffle(true);
            ASSERT_EQ(list.ShuffleOrder().value(0), count / 2);
            // The first round begins with the current entry.
            int last = list.Current();
            // The current entry counts as played, so the first round takes one step fewer than the
            // others: with ten entries that is 9, then 10 in each of the next three, 39 in all.
            QList<int> played = {last};
            for (int round = 0; round < 4; ++round) {
                while (played.size() < count) {
                    const int row = list.AdvanceAfterEnd();
                    ASSERT_GE(row, 0);
                    // An empty list here means that this step opened a new round.
                    if (played.isEmpty() && count > 1) {
                        EXPECT_NE(row, last) << "a round began with the entry just played";
                    }
                    played.append(row);
                    last = row;
                }
                // The list holds exactly count rows, so a set of the same size proves that none
                // came twice.
                EXPECT_EQ(QSet<int>(played.begin(), played.end()).size(), count) << "round " << round;
                played.clear();
            }
            list.SetRepeat(TRepeatMode::Off);
            list.SetShuffle(false);
            // Turning shuffle off and on begins a fresh round at the current entry. That leaves
            // count - 1 steps before repeat off ends it.
            list.SetShuffle(true);
            for (int i = 1; i < count; ++i)
                EXPECT_GE(list.AdvanceAfterEnd(), 0);
            EXPECT_EQ(list.AdvanceAfterEnd(), -1);
        }
    }
}

TEST(PlaylistOrderTest, ShufflePreviousWalksBackAndRepeatOneStays)
{
    TPlaylist list;
    list.SeedShuffle(5);
    list.Append(Entries(6));
    list.SetCurrent(0);
    list.SetShuffle(true);
    const QList<int> order = list.ShuffleOrder();
    EXPECT_EQ(list.AdvanceByUser(), order[1]);
    EXPECT_EQ(list.AdvanceByUser(), order[2]);
    EXPECT_EQ(list.BackByUser(), order[1]);
    EXPECT_EQ(list.BackByUser(), order[0]);
    // Going back stops at the head of the round, and the current entry stays there. This is why
    // repeat one then plays order[0] again.
    EXPECT_EQ(list.BackByUser(), -1);
    list.SetRepeat(TRepeatMode::One);
    EXPECT_EQ(list.AdvanceAfterEnd(), order[0]);
    // Repeat one holds the entry at its end only; the user's step still follows the shuffled
    // order.
    EXPECT_EQ(list.AdvanceByUser(), order[1]);
}

// Entries added while shuffled join the current round; removed ones leave it; a chosen
// entry plays and the round goes on without playing anything twice.
TEST(PlaylistOrderTest, ShuffleFollowsEdits)
{
    TPlaylist list;
    list.SeedShuffle(9);
    list.Append(Entries(5));
    list.SetCurrent(0);
    list.SetShuffle(true);
    // The number is kept and not the row, because the removal below shifts the rows.
    const int second = NumberAt(list, list.AdvanceAfterEnd());
    list.Append(Entries(8).mid(5)); // numbers 5, 6, 7
    list.Remove(1);                 // number 1, perhaps the current entry
    QSet<int> played = {0, second};
    int row;
    while ((row = list.AdvanceAfterEnd()) >= 0) {
        const int number = NumberAt(list, row);
        EXPECT_FALSE(played.contains(number)) << number;
        played.insert(number);
    }
    QSet<int> expected = {0, 2, 3, 4, 5, 6, 7};
    // This matters when the second entry played was number 1: it was heard before it was removed,
    // so it belongs in the expected set.
    expected.insert(second);
    EXPECT_EQ(played, expected);

    // Choosing an entry mid-round makes it play next without losing the rest.
    TPlaylist chosen;
    chosen.SeedShuffle(4);
    chosen.Append(Entries(6));
    chosen.SetCurrent(0);
    chosen.SetShuffle(true);
    // The last of the order is the hardest choice: if playing simply jumped to its place, the
    // round would end there and four entries would be lost.
    const int pick = chosen.ShuffleOrder().last();
    chosen.SetCurrent(pick);
    QSet<int> rest = {0, pick};
    while ((row = chosen.AdvanceAfterEnd()) >= 0)
        rest.insert(row);
    EXPECT_EQ(rest.size(), 6);
}

TEST(PlaylistEditTest, RemovingTheCurrentEntryGoesOnFromItsPlace)
{
    TPlaylist list;
    list.Append(Entries(5));
    list.SetCurrent(2);
    list.Remove(1, 2); // numbers 1 and 2
    EXPECT_EQ(list.Current(), -1);
    // Files 0, 3 and 4 are left. Nothing is current, but the place is remembered, so the next step
    // gives the entry that moved up into it.
    EXPECT_EQ(NumberAt(list, list.AdvanceAfterEnd()), 3);

    TPlaylist before;
    before.Append(Entries(5));
    before.SetCurrent(2);
    before.Remove(2);
    before.Insert(0, Entries(1));
    // The queue is now 0, 0, 1, 3, 4. The remembered place moves down with the insertion, so the
    // step back still finds number 1 and not the new entry.
    EXPECT_EQ(NumberAt(before, before.BackByUser()), 1);
}

TEST(PlaylistEditTest, MoveTableKeepsTheCurrentEntry)
{
    struct Case {
        // The target is the row that the block goes in front of, counted before the move, so 5
        // means the end of five entries. Moving row 0 to 3 gives 1, 2, 0, 3, 4. A target of 2 or 3
        // leaves row 2 where it is.
        int from, count, to;
        QList<int> numbers;
    };
    const Case cases[] = {
        {0, 1, 3, {1, 2, 0, 3, 4}}, {3, 2, 0, {3, 4, 0, 1, 2}}, {1, 2, 5, {0, 3, 4, 1, 2}},
        {4, 1, 0, {4, 0, 1, 2, 3}}, {2, 1, 2, {0, 1, 2, 3, 4}}, {2, 1, 3, {0, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "," << c.count << "->" << c.to);
        TPlaylist list;
        list.Append(Entries(5));
        list.SetCurrent(2);
        list.Move(c.from, c.count, c.to);
        QList<int> numbers;
        for (int i = 0; i < list.Count(); ++i)
            numbers.append(NumberAt(list, i));
        EXPECT_EQ(numbers, c.numbers);
        // The mark follows the entry and not the row: after moving 3 and 4 to the front, number 2
        // is current at row 4.
        EXPECT_EQ(NumberAt(list, list.Current()), 2);
    }
    TPlaylist list;
    list.Append(Entries(3));
    // Refused moves: a block that runs past the end, a negative start, and a target beyond 3, the
    // end of this queue.
    EXPECT_FALSE(list.Move(2, 2, 0));
    EXPECT_FALSE(list.Move(-1, 1, 0));
    EXPECT_FALSE(list.Move(0, 1, 4));
}

// The queue, its current entry and position, repeat and shuffle survive a restart;
// availability is looked up again.
TEST(PlaylistSettingsTest, SaveAndRestore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<TPlaylistEntry> entries;
    for (const QString &name : {QStringLiteral("один.mp3"), QStringLiteral("two.mp3")}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        entries.append(TPlaylistEntry::ForLocation(file.fileName()));
    }
    entries[0].Title = QStringLiteral("Заголовок");
    // The equals sign and the semicolon have meanings of their own in an INI file, so they test
    // that values are escaped.
    entries[0].Artist = QStringLiteral("Artist=x;y");
    entries[0].LengthMs = 123456;
    entries.append(TPlaylistEntry::ForLocation(QStringLiteral("https://example.org/a.mp3")));
    TPlaylist list;
    list.Append(entries);
    list.SetCurrent(1);
    list.SetRepeat(TRepeatMode::All);
    list.SetShuffle(true);
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        // This object lives in its own block so that its destruction writes the file before the
        // queue is read back.
        QSettings settings(ini, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Queue"));
        // A longer queue saved before leaves nothing behind.
        TPlaylist longer;
        longer.Append(Entries(9));
        longer.Save(settings);
        list.Save(settings, 4321);
    }
    // Removed between saving and restoring, so a stored availability would show up as a wrong
    // answer below.
    QFile::remove(dir.filePath(QStringLiteral("two.mp3")));
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Queue"));
    TPlaylist restored;
    EXPECT_EQ(restored.Restore(settings), 4321);
    ASSERT_EQ(restored.Count(), 3);
    EXPECT_EQ(restored.At(0), entries[0]);
    EXPECT_FALSE(restored.At(1).Available);
    EXPECT_EQ(restored.At(2), entries[2]);
    EXPECT_EQ(restored.Current(), 1);
    EXPECT_EQ(restored.Repeat(), TRepeatMode::All);
    EXPECT_TRUE(restored.Shuffle());
    // The restored round begins with the current entry, row 1, as it does when shuffle is turned
    // on by hand.
    EXPECT_EQ(restored.ShuffleOrder().value(0), 1);

    // Nothing stored: an empty queue, nothing current.
    QSettings blank(dir.filePath(QStringLiteral("blank.ini")), QSettings::IniFormat);
    TPlaylist none;
    EXPECT_EQ(none.Restore(blank), 0);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Current(), -1);
    EXPECT_EQ(none.Repeat(), TRepeatMode::Off);
}

TEST(PlaylistModelTest, ViewsHearOfEveryChange)
{
    TPlaylistModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy current(&model, &TPlaylistModel::CurrentChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.Append(Entries(4));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    model.SetCurrent(1);
    EXPECT_EQ(current.count(), 1);
    EXPECT_TRUE(model.data(model.index(1), TPlaylistModel::CurrentRole).toBool());
    EXPECT_EQ(model.data(model.index(1)).toString(), QStringLiteral("1.mp3"));
    // A target of 4 is the end, so row 1 becomes row 3 and the rows after it move up by one.
    EXPECT_TRUE(model.moveRows({}, 1, 1, {}, 4));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(model.Playlist().Current(), 3);
    EXPECT_TRUE(model.data(model.index(3), TPlaylistModel::CurrentRole).toBool());
    // The same entry is still current, but its row changed, and listeners that keep a row number
    // have to hear of it.
    EXPECT_EQ(current.last().at(0).toInt(), 3);
    // Moving row 0 in front of row 1 changes nothing. Qt's beginMoveRows does not accept such a
    // move, so the model has to refuse it.
    EXPECT_FALSE(model.moveRows({}, 0, 1, {}, 1));
    EXPECT_TRUE(model.removeRows(3, 1));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(current.last().at(0).toInt(), -1);
    // The range runs past the three rows left and is refused whole, not cut to fit.
    EXPECT_FALSE(model.removeRows(2, 5));
    changed.clear();
    EXPECT_EQ(model.AdvanceAfterEnd(), -1); // the removed entry was the last
    model.SetCurrent(0);
    EXPECT_EQ(model.AdvanceByUser(), 1);
    // Three changes in all: row 0 gains the mark, then loses it while row 1 gains it. The step
    // that led nowhere reports none.
    EXPECT_EQ(changed.count(), 3);
}

} // namespace

namespace {

// Numbers in a settings file are bounded before use: an array that claims two thousand
// million entries over one, a length and a place beyond any file, entries past the
// array's size, a name with a NUL.
TEST(PlaylistSettingsTest, NumbersInTheFileAreBoundedBeforeUse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file has to exist, so that the NUL is what sets the second entry's name apart from a
    // good one.
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    {
        QFile file(song);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString ini = dir.filePath(QStringLiteral("hostile.ini"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // QSettings numbers array entries from 1 and stores their count under size, which anyone
        // can edit apart from the entries. Here the counts claim far more, or fewer, than the file
        // holds.
        file.write("[Queue]\n"
                   "Entries\\1\\Location=" + song.toUtf8() + "\n"
                   "Entries\\1\\LengthMs=99999999999999999\n"
                   "Entries\\2\\Location=" + song.toUtf8() + "\\0.txt\n"
                   "Entries\\size=2147483647\n"
                   "Current=0\n"
                   "PositionMs=9223372036854775807\n"
                   "[Sound]\n"
                   "EqualizerPresets\\1\\Name=Mine\n"
                   "EqualizerPresets\\9\\Name=Past the size\n"
                   "EqualizerPresets\\size=2\n"
                   "[Other]\n"
                   "EqualizerPresets\\1\\Name=Only\n"
                   "EqualizerPresets\\size=2147483647\n");
    }
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Queue"));
    TPlaylist restored;
    // Two kinds of bound: a position that is too large is cut to the limit, while a length that is
    // too large becomes -1, unknown.
    EXPECT_EQ(restored.Restore(settings), kMaxLengthMs);
    // Groups nest, so this one has to be closed before Sound is opened; otherwise the keys would
    // be sought under Queue/Sound.
    settings.endGroup();
    // The name with the NUL is dropped, and the claimed 2147483647 entries do not turn into empty
    // ones.
    ASSERT_EQ(restored.Count(), 1);
    EXPECT_EQ(restored.At(0).Location, song);
    EXPECT_EQ(restored.At(0).LengthMs, -1);
    EXPECT_EQ(restored.Current(), 0);

    settings.beginGroup(QStringLiteral("Sound"));
    const QList<TEqualizerPreset> sized = LoadUserEqualizerPresets(settings);
    settings.endGroup();
    // The size is 2: number 1 is read, number 2 has no name and is passed over, and number 9 lies
    // past the end.
    ASSERT_EQ(sized.size(), 1);
    EXPECT_EQ(sized[0].Name, QStringLiteral("Mine"));
    settings.beginGroup(QStringLiteral("Other"));
    // The one stored preset is found although the size claims over two thousand million.
    EXPECT_EQ(LoadUserEqualizerPresets(settings).size(), 1);
    settings.endGroup();
}

} // namespace
