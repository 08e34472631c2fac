// TPlaylistWindow over a TPlaylistModel: adding (dialog, folder, drop), removing,
// reordering (keys and drag), playlist files saved and loaded through it, play requests
// and the repeat/shuffle toggles.
#include "playlist_window.h"

#include "tag_blocks.h"
#include "tone_stream.h"

#include <QProcess>
#include <QStandardPaths>

#include "playlist_model.h"
#include "views_test_support.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Every test gets a fresh folder, model and window. Tests act through the window's actions, keys
// and mouse, or through its methods, and then read the result back from the model.
class PlaylistWindowTest : public ::testing::Test, public WithViewsApp {
protected:
    // The window keeps working on this model, so the model is declared before it and is already
    // built when its address is passed here.
    PlaylistWindowTest() : window(&model)
    {
        window.resize(400, 300);
        window.show(); // the list lays its rows out for the pointer positions below
        // Stands in for the file dialogs. `answer` is read when the dialog is asked for, so a test
        // sets it before triggering the action; an empty list means the dialog was cancelled.
        window.OnFileDialog = [this](TPlaylistDialog dialog, const QString &) {
            dialogs.append(dialog);
            return answer;
        };
    }

    // Creates a file of a few bytes (the queue only asks whether it can be read).
    QString MakeFile(const QString &relative)
    {
        const QString path = QDir(folder.path()).filePath(relative);
        // QFile::open does not create folders, so a relative name such as "album/CD 2/x.MPEG"
        // needs its parents made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("ID3");
        return QFileInfo(path).absoluteFilePath();
    }
    QStringList MakeFiles(const QStringList &relatives)
    {
        QStringList paths;
        for (const QString &relative : relatives)
            paths.append(MakeFile(relative));
        return paths;
    }
    // Waits for the additions, loads and saves under way; a bound, not a speed test.
    bool WaitIdle(TPlaylistWindow &w) { return QTest::qWaitFor([&] { return !w.Busy(); }, 10000); }

    // File names without their folders, in queue order, so that expected lists need not spell out
    // the temporary path.
    QStringList Names(const TPlaylistModel &m) const
    {
        QStringList names;
        for (const TPlaylistEntry &entry : m.Playlist().Entries())
            names.append(QFileInfo(entry.Location).fileName());
        return names;
    }
    // Fills the queue with a.mp3 .. <n>.mp3 in order.
    void Fill(int n)
    {
        QList<TPlaylistEntry> entries;
        // One-letter names let Order() show the queue as a word: Fill(3) gives "abc". The file is
        // made before its entry, so the entry finds it on disk.
        for (int i = 0; i < n; ++i)
            entries.append(TPlaylistEntry::ForLocation(MakeFile(QString(QChar('a' + i)) + QStringLiteral(".mp3"))));
        // This goes straight to the model and not through the window's background additions, so no
        // WaitIdle is needed after it.
        model.Append(entries);
    }
    QString Order() const
    {
        QString order;
        for (const QString &name : Names(model))
            order += name.left(1);
        return order;
    }
    // The point is in the viewport's coordinates, which are those the mouse and drop events below
    // are given in.
    QPoint RowCentre(int row) const
    {
        return window.View()->visualRect(window.View()->model()->index(row, 0)).center();
    }
    // A drag that enters the list, moves to `at` and drops there (Qt hands a drop only to
    // the widget that accepted the drag's entry).
    void Drop(QMimeData *mime, QPoint at)
    {
        QWidget *target = window.View()->viewport();
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so a move of rows is finished when Drop returns; dropped
        // files are still read in the background and need WaitIdle.
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Members are destroyed in reverse order: the window goes before the model it points to, and
    // the folder, which deletes its files, goes last.
    QTemporaryDir folder;
    TPlaylistModel model;
    TPlaylistWindow window;
    // Stays in force until a test changes it, so a second dialog would get the same paths.
    QStringList answer;
    // The kinds of dialog asked for, in order.
    QList<TPlaylistDialog> dialogs;
};

// Files added show their tags and length at once, before any plays: read with the
// entries, off the GUI thread. A file without a title shows its name.
TEST_F(PlaylistWindowTest, AddedFilesShowTheirTagsAndLength)
{
    const QString tagged = QDir(folder.path()).filePath(QStringLiteral("tagged.mp3"));
    {
        // The inner block closes the file, which flushes it, before the window reads it.
        QFile file(tagged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An ID3v2 tag with a title (TIT2) and an artist (TPE1), followed by the sound.
        file.write(tag_blocks::Id3v2(3, {{"TIT2", QStringLiteral("Night Drive")},
                                         {"TPE1", QStringLiteral("Orvane Band")}}) +
                   tone_stream::LayerOneStream(100, {-1, 12}));
    }
    const QString plain = MakeFile(QStringLiteral("plain.mp3"));
    answer = {tagged, plain};
    window.Action(QStringLiteral("addFiles"))->trigger();
    ASSERT_TRUE(WaitIdle(window));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Playlist().At(0).Title, QStringLiteral("Night Drive"));
    EXPECT_EQ(model.Playlist().At(0).Artist, QStringLiteral("Orvane Band"));
    // With both tags present the row shows the artist, an en dash and the title. The other file
    // holds just the bytes "ID3", so its row falls back to the file name.
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("Orvane Band \u2013 Night Drive"));
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("plain.mp3"));

    // The length, of a Layer III file made here by lame (run as a program) from 3 s of
    // silence at 44.1 kHz.
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    // The skip leaves the test here. The tag checks above have run by then, and a failure among
    // them still counts.
    if (lame.isEmpty())
        GTEST_SKIP() << "lame is not installed: the length is not checked";
    const QString wav = QDir(folder.path()).filePath(QStringLiteral("silence.wav"));
    {
        // 44100 samples of 2 bytes for 3 seconds, one channel: 264600 bytes.
        constexpr quint32 kBytes = 44100 * 2 * 3;
        // WAV numbers are stored low byte first: le(44100, 4), which is 0xAC44, gives 44 AC 00 00.
        auto le = [](quint32 value, int bytes) {
            QByteArray out;
            for (int i = 0; i < bytes; ++i)
                out.append(char((value >> (8 * i)) & 0xff));
            return out;
        };
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The usual 44-byte header. The RIFF size leaves out the first 8 bytes, hence 36 plus the
        // data. The format block says PCM, one channel, 44100 samples and 88200 bytes a second, 2
        // bytes per sample frame, 16 bits.
        file.write("RIFF" + le(36 + kBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                   le(44100, 4) + le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(kBytes, 4) +
                   QByteArray(int(kBytes), '\0'));
    }
    const QString mp3 = QDir(folder.path()).filePath(QStringLiteral("three seconds.mp3"));
    // execute waits for the program to end and returns a negative number when it cannot start or
    // crashes, so 0 means the MP3 has been written.
    ASSERT_EQ(QProcess::execute(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                       QStringLiteral("128"), wav, mp3}),
              0);
    answer = {mp3};
    window.Action(QStringLiteral("addFiles"))->trigger();
    ASSERT_TRUE(WaitIdle(window));
    ASSERT_EQ(model.rowCount(), 3);
    // An encoder works in whole frames and pads the sound. A frame of 1152 samples lasts about 26
    // ms here, so the tolerance leaves room for nearly four.
    EXPECT_NEAR(double(model.Playlist().At(2).LengthMs), 3000.0, 100.0);
}

TEST_F(PlaylistWindowTest, TheStatusCountsOneEntryAndMore)
{
    answer = MakeFiles({QStringLiteral("one.mp3")});
    window.Action(QStringLiteral("addFiles"))->trigger();
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(window.StatusText(), QStringLiteral("1 entry"));
    answer = MakeFiles({QStringLiteral("two.mp3")});
    window.Action(QStringLiteral("addFiles"))->trigger();
    ASSERT_TRUE(WaitIdle(window));
    // The count is that of the whole queue, not of the last addition, which brought one file.
    EXPECT_EQ(window.StatusText(), QStringLiteral("2 entries"));
}

TEST_F(PlaylistWindowTest, FilesAndFoldersChosenInTheDialogsAreAdded)
{
    const QStringList files = MakeFiles({QStringLiteral("Ærø – ünï.mp3"), QStringLiteral("b.mp2")});
    answer = files;
    window.Action(QStringLiteral("addFiles"))->trigger();
    // The action returns with the addition still under way, so the rows may be checked only after
    // WaitIdle.
    EXPECT_TRUE(window.Busy());
    ASSERT_TRUE(WaitIdle(window));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.Playlist().At(0).Location, files[0]);
    EXPECT_TRUE(model.Playlist().At(0).Available);

    // A folder: walked with its subfolders in natural order, other files left out.
    MakeFiles({QStringLiteral("album/track 10.mp3"), QStringLiteral("album/track 2.mp3"),
               QStringLiteral("album/cover.jpg"), QStringLiteral("album/CD 2/x.MPEG")});
    answer = {QDir(folder.path()).filePath(QStringLiteral("album"))};
    window.Action(QStringLiteral("addFolder"))->trigger();
    ASSERT_TRUE(WaitIdle(window));
    // The subfolder's file comes before the folder's own files, and track 2 before track 10, which
    // a plain text sort would turn round. The extension matches in capitals too.
    EXPECT_EQ(Names(model), (QStringList{QStringLiteral("Ærø – ünï.mp3"), QStringLiteral("b.mp2"),
                                         QStringLiteral("x.MPEG"), QStringLiteral("track 2.mp3"),
                                         QStringLiteral("track 10.mp3")}));
    EXPECT_EQ(dialogs, (QList<TPlaylistDialog>{TPlaylistDialog::AddFiles, TPlaylistDialog::AddFolder}));
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("5 entries"))) << window.StatusText().toStdString();

    // A cancelled dialog adds nothing.
    answer.clear();
    window.Action(QStringLiteral("addFiles"))->trigger();
    // An empty answer starts no work at all, so there is nothing to wait for.
    EXPECT_FALSE(window.Busy());
    EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(PlaylistWindowTest, AnAdditionUnderWayShowsCancelWhichAddsNothingOfIt)
{
    MakeFiles({QStringLiteral("a/1.mp3"), QStringLiteral("a/2.mp3")});
    // The button is looked up by its label. It exists from the start but stays hidden while
    // nothing is being added.
    QPushButton *cancel = nullptr;
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());
    QSignalSpy busy(&window, &TPlaylistWindow::BusyChanged);
    // Three requests: the first runs, the others wait; Cancel drops them all.
    window.AddPaths({folder.path()});
    window.AddPaths({folder.path()});
    window.AddPaths({folder.path()});
    EXPECT_TRUE(window.Busy());
    EXPECT_TRUE(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(window.Busy());
    EXPECT_FALSE(cancel->isVisible());
    // Leaves time for results of the cancelled work to arrive late; they would show up as rows in
    // the next check.
    QTest::qWait(100);
    EXPECT_EQ(model.rowCount(), 0);
    // One signal for becoming busy and one for becoming idle: the two waiting requests add none of
    // their own.
    EXPECT_EQ(busy.count(), 2);

    // The next one runs as usual.
    window.AddPaths({folder.path()});
    ASSERT_TRUE(WaitIdle(window));
    // The folder holds two files. Had the three cancelled requests survived, there would be eight
    // rows.
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(PlaylistWindowTest, DeleteAndTheActionsRemoveEntries)
{
    Fill(5);
    // Rows 1, 3 and 4 are b, d and e, which leaves "ac".
    window.SelectRows({1, 3, 4});
    QTest::keyClick(window.View(), Qt::Key_Delete);
    EXPECT_EQ(Order(), QStringLiteral("ac"));
    // The selection moves to the row where the first removed one stood.
    EXPECT_EQ(window.SelectedRows(), QList<int>{1});
    // Works on the selection Delete left behind: row 1, now holding c.
    window.Action(QStringLiteral("remove"))->trigger();
    EXPECT_EQ(Order(), QStringLiteral("a"));
    window.Action(QStringLiteral("clear"))->trigger();
    EXPECT_EQ(model.rowCount(), 0);
    window.Action(QStringLiteral("remove"))->trigger(); // nothing to remove: no harm
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(PlaylistWindowTest, AltArrowsMoveTheSelectedRowsOneStepKeepingTheirOrder)
{
    struct Case {
        QList<int> Selected;
        Qt::Key Key;
        const char *Order;
        QList<int> SelectedAfter;
    };
    // Each case starts from "abcde". For rows 1 and 3 moved up, b changes places with a and d with
    // c, giving "badce" with rows 0 and 2 selected. A selected row already at the edge stays
    // there, and so do selected rows packed against it.
    const Case cases[] = {
        {{2}, Qt::Key_Up, "acbde", {1}},
        {{2}, Qt::Key_Down, "abdce", {3}},
        {{1, 3}, Qt::Key_Up, "badce", {0, 2}},
        {{0, 1, 3}, Qt::Key_Up, "abdce", {0, 1, 2}}, // the top ones stay, the other moves
        {{3, 4}, Qt::Key_Down, "abcde", {3, 4}},
        {{0, 4}, Qt::Key_Down, "bacde", {1, 4}},
    };
    for (const Case &c : cases) {
        // Fill appends, and the case before has changed the order, so the queue is emptied first.
        model.Clear();
        Fill(5);
        window.SelectRows(c.Selected);
        QTest::keyClick(window.View(), c.Key, Qt::AltModifier);
        EXPECT_EQ(Order(), QLatin1String(c.Order)) << c.Order;
        EXPECT_EQ(window.SelectedRows(), c.SelectedAfter) << c.Order;
    }
}

TEST_F(PlaylistWindowTest, RowsDraggedWithinTheListMoveWhereTheyAreDropped)
{
    Fill(5);
    model.SetCurrent(1);
    struct Case {
        // Row numbers here and in DropRow are those before the move.
        QList<int> Dragged;
        int DropRow;    // dropped on this row...
        bool LowerHalf; // ...in its lower half (after it) or upper half (before it)
        const char *Order;
    };
    // Rows 1 and 3 dropped after row 4: taking out b and d leaves "ace", and they go in behind e
    // in their old order, giving "acebd". A row dropped on itself changes nothing.
    const Case cases[] = {
        {{0}, 3, false, "bcade"}, {{0}, 3, true, "bcdae"}, {{4}, 0, false, "eabcd"},
        {{1, 3}, 4, true, "acebd"}, {{0, 4}, 2, false, "baecd"}, {{2}, 2, false, "abcde"},
    };
    for (const Case &c : cases) {
        model.Clear();
        Fill(5);
        // Set again after each refill, so that b is the current entry when the drag starts.
        model.SetCurrent(1);
        QModelIndexList indexes;
        for (int row : c.Dragged)
            indexes.append(window.View()->model()->index(row, 0));
        // Three pixels off the centre pick the half of the row while staying inside it.
        QPoint at = RowCentre(c.DropRow) + QPoint(0, c.LowerHalf ? 3 : -3);
        // The data is made by the view's own model, as in a real drag. mimeData hands it to the
        // caller, who frees it; Drop only borrows it.
        std::unique_ptr<QMimeData> mime(window.View()->model()->mimeData(indexes));
        Drop(mime.get(), at);
        EXPECT_EQ(Order(), QLatin1String(c.Order)) << c.Order;
        // The current entry is the same file wherever it went.
        ASSERT_GE(model.Playlist().Current(), 0);
        // The current row's number changes with the move: in "bcade" b has gone from row 1 to row
        // 0.
        EXPECT_EQ(Names(model)[model.Playlist().Current()], QStringLiteral("b.mp3")) << c.Order;
    }

    // Rows dragged from another playlist window are not this list's rows.
    TPlaylistModel otherModel;
    TPlaylistWindow other(&otherModel);
    otherModel.Append({TPlaylistEntry::ForLocation(MakeFile(QStringLiteral("z.mp3")))});
    // This data names row 0, a row that exists in the first window too, so a drop that looked at
    // row numbers alone would move that window's entry.
    std::unique_ptr<QMimeData> foreign(other.View()->model()->mimeData({other.View()->model()->index(0, 0)}));
    const QString before = Order();
    Drop(foreign.get(), RowCentre(0));
    EXPECT_EQ(Order(), before);
}

TEST_F(PlaylistWindowTest, FilesAndFoldersDroppedOnTheListAreAddedWhereDropped)
{
    Fill(3);
    const QStringList dropped = MakeFiles({QStringLiteral("drop/x.mp3"), QStringLiteral("drop/y.mp2"),
                                           QStringLiteral("notes.txt")});
    QMimeData mime;
    // A folder, a text file and a web address. Only the folder brings entries, its two audio
    // files.
    mime.setUrls({QUrl::fromLocalFile(QDir(folder.path()).filePath(QStringLiteral("drop"))),
                  QUrl::fromLocalFile(dropped[2]), QUrl(QStringLiteral("https://example.org/a.mp3"))});
    // The upper half of row 1 means before b, so x and y land between a and b.
    Drop(&mime, RowCentre(1) + QPoint(0, -3));
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(Order(), QStringLiteral("axybc"));
}

TEST_F(PlaylistWindowTest, EnterAndDoubleClickAskToPlayThatRow)
{
    Fill(4);
    QSignalSpy play(&window, &TPlaylistWindow::PlayRequested);
    // As a real double click comes: a click, then the second press as a double click.
    QTest::mouseClick(window.View()->viewport(), Qt::LeftButton, {}, RowCentre(2));
    QTest::mouseDClick(window.View()->viewport(), Qt::LeftButton, {}, RowCentre(2));
    window.SelectRows({3});
    QTest::keyClick(window.View(), Qt::Key_Return);
    // Two requests in all: the single click before the double click must not ask for one. The
    // check also guards the indexing below.
    ASSERT_EQ(play.count(), 2);
    EXPECT_EQ(play.at(0).at(0).toInt(), 2);
    EXPECT_EQ(play.at(1).at(0).toInt(), 3);
    // -1 means no entry is current: the window emits the request and leaves the model as it was.
    EXPECT_EQ(model.Playlist().Current(), -1) << "the owner decides what plays";
}

TEST_F(PlaylistWindowTest, RepeatAndShuffleFollowTheModelBothWays)
{
    QAction *repeat = window.Action(QStringLiteral("repeat"));
    QAction *shuffle = window.Action(QStringLiteral("shuffle"));
    // The expected modes after one, two and three triggers; the third brings the cycle back to
    // Off.
    const TRepeatMode modes[] = {TRepeatMode::One, TRepeatMode::All, TRepeatMode::Off};
    const char *texts[] = {"Repeat: one", "Repeat: all", "Repeat: off"};
    for (int i = 0; i < 3; ++i) {
        repeat->trigger();
        EXPECT_EQ(model.Playlist().Repeat(), modes[i]);
        EXPECT_EQ(repeat->text(), QLatin1String(texts[i]));
    }
    // Changed on the model, not through the action, whose text must follow all the same.
    model.SetRepeat(TRepeatMode::All);
    EXPECT_EQ(repeat->text(), QStringLiteral("Repeat: all"));

    shuffle->trigger();
    EXPECT_TRUE(model.Playlist().Shuffle());
    EXPECT_TRUE(shuffle->isChecked());
    // The other direction for shuffle: the model changes and the action loses its check mark.
    model.SetShuffle(false);
    EXPECT_FALSE(shuffle->isChecked());
}

// Saved through the window and loaded into another: the same entries, unavailable ones
// included; the files under the playlist's folder written relative to it.
TEST_F(PlaylistWindowTest, PlaylistsSavedAndLoadedThroughTheWindowKeepTheirEntries)
{
    const QStringList files = MakeFiles({QStringLiteral("Música/Ærø – ünï.mp3"),
                                         QStringLiteral("Música/日本語.mp3"), QStringLiteral("b.mp2")});
    QList<TPlaylistEntry> entries;
    for (const QString &file : files)
        entries.append(TPlaylistEntry::ForLocation(file));
    // This file is never made, so its entry is unavailable. It sits between real ones, so that
    // losing it in a save or load would shift the entries after it.
    entries.insert(1, TPlaylistEntry::ForLocation(QDir(folder.path()).filePath(QStringLiteral("gone ß.mp3"))));
    model.Append(entries);
    ASSERT_FALSE(model.Playlist().At(1).Available);

    for (const char *extension : {"m3u8", "pls", "m3u"}) {
        const QString list = QDir(folder.path()).filePath(QStringLiteral("list.") + QLatin1String(extension));
        answer = {list};
        window.Action(QStringLiteral("save"))->trigger();
        ASSERT_TRUE(WaitIdle(window));
        QFile saved(list);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << extension;
        // The text is read as UTF-8 for all three formats, so the names must be written that way
        // in the pls and m3u files too.
        const QString text = QString::fromUtf8(saved.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("Música/Ærø – ünï.mp3"))) << extension;
        // The folder's path may appear nowhere, not even for the missing file.
        EXPECT_FALSE(text.contains(folder.path())) << extension << ": relative paths";

        TPlaylistModel loadedModel;
        loadedModel.Append({TPlaylistEntry::ForLocation(files[2])}); // replaced by the load
        TPlaylistWindow loaded(&loadedModel);
        loaded.OnFileDialog = [&](TPlaylistDialog, const QString &) { return QStringList{list}; };
        loaded.Action(QStringLiteral("load"))->trigger();
        ASSERT_TRUE(WaitIdle(loaded));
        // Four entries: the three files and the missing one. A load that appended to the queue
        // would give five.
        ASSERT_EQ(loadedModel.rowCount(), entries.size()) << extension;
        for (int i = 0; i < entries.size(); ++i) {
            // The relative paths in the file must come back as the full paths they were saved
            // from.
            EXPECT_EQ(loadedModel.Playlist().At(i).Location, entries[i].Location) << extension << " " << i;
            EXPECT_EQ(loadedModel.Playlist().At(i).Available, entries[i].Available) << extension << " " << i;
        }
    }

    // A name without a playlist extension is saved as M3U8.
    answer = {QDir(folder.path()).filePath(QStringLiteral("plain"))};
    window.Action(QStringLiteral("save"))->trigger();
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("plain.m3u8"))));
}

TEST_F(PlaylistWindowTest, APlaylistThatCannotBeReadOrWrittenLeavesTheQueueAndSaysWhy)
{
    // Collects the notices shown from here on, so it has to exist before the first failure.
    NoticeRecorder notices;
    Fill(2);
    window.LoadPlaylistFile(QDir(folder.path()).filePath(QStringLiteral("missing.m3u")));
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(Order(), QStringLiteral("ab"));
    // One notice for the failed load, and the two entries stay: the queue is not emptied for a
    // list that cannot be read.
    EXPECT_EQ(notices.Texts.size(), 1u);

    // The folder does not exist, and the save is expected to fail rather than create it.
    window.SavePlaylistFile(QDir(folder.path()).filePath(QStringLiteral("no such folder/list.m3u8")));
    ASSERT_TRUE(WaitIdle(window));
    // The recorder keeps the first notice, so two in all means one for the failed save.
    EXPECT_EQ(notices.Texts.size(), 2u);
    EXPECT_EQ(Order(), QStringLiteral("ab"));
}

} // namespace
