// The play queue in the main window, against the fake engine: several files given at
// once play one after the other, next and previous, files and folders dropped on the
// window, and a file of the queue that cannot be opened.
#include "main_form_fixture.h"

#include <QDir>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

class MainFormQueueTest : public MainFormTest {
public:
    QStringList ThreeFiles()
    {
        return {MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp2")),
                MakeFile(QStringLiteral("three.mpeg"))};
    }

    // The fake engine reaches the end of the file; the window stops it and, once the
    // tick is over, opens the next.
    void PlayToTheEnd()
    {
        Engine.SetEndOfStream(1);
        Form->Player->TimerTick();
        QTest::qWait(20);
    }

    std::string Opened(const QString &file)
    {
        const std::string name = "SetInputFilename(" + file.toStdString() + ")";
        return name + " " + name + " Open Play";
    }
};

TEST_F(MainFormQueueTest, FilesGivenTogetherPlayInOrder)
{
    Engine.SetLength(60000);
    const QStringList files = ThreeFiles();
    Form->Controller->OpenFiles(files);
    EXPECT_EQ(Engine.Log(), "Init " + Opened(files[0]));
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[0]);
    EXPECT_TRUE(Form->Controller->CanGoNext());
    EXPECT_FALSE(Form->Controller->CanGoPrevious());

    for (int next = 1; next < 3; ++next) {
        Engine.ClearLog();
        PlayToTheEnd();
        EXPECT_EQ(Engine.Log(), "Stop Close " + Opened(files[next])) << next;
        EXPECT_EQ(State(), PS_Playing);
        EXPECT_EQ(Form->Controller->CurrentTrack().File, files[next]);
    }
    // The last one ends and stays open, as a single file does.
    Engine.ClearLog();
    PlayToTheEnd();
    EXPECT_EQ(Engine.Log(), "Stop");
    EXPECT_EQ(State(), PS_Opened);
    EXPECT_EQ(Form->Queue.Index(), 2);
    EXPECT_FALSE(Form->Controller->CanGoNext());
    EXPECT_TRUE(Form->Controller->CanGoPrevious());
}

TEST_F(MainFormQueueTest, NextAndPreviousWalkTheQueueFromAnyState)
{
    Engine.SetLength(60000);
    const QStringList files = ThreeFiles();
    Form->Controller->OpenFiles(files);
    Click(Form->pausebt);
    ASSERT_EQ(State(), PS_Paused);
    Engine.ClearLog();
    Form->Controller->Next(); // a paused file is resumed, stopped and closed first
    EXPECT_EQ(Engine.Log(), "Resume Stop Close " + Opened(files[1]));
    Click(Form->stopbt);
    Engine.ClearLog();
    Form->Controller->Previous(); // a stopped one is closed
    EXPECT_EQ(Engine.Log(), "Close " + Opened(files[0]));
    EXPECT_FALSE(Form->Controller->PausedFlag());
}

// orvaneplayer good.mp3 bad.mp3 good2.mp3: the bad one is told of (a line in the display
// and a notice that waits for nobody) and passed over; the queue goes on to the end.
TEST_F(MainFormQueueTest, AFileThatFailsIsSkippedAndTheQueueGoesOn)
{
    MessageRecorder boxes;
    Engine.SetLength(60000);
    QDir(Files.path()).mkdir(QStringLiteral("a folder.mp3"));
    const QString missing = Files.filePath(QStringLiteral("gone.mp3"));
    const QString folder = Files.filePath(QStringLiteral("a folder.mp3"));
    const QStringList files = {MakeFile(QStringLiteral("one.mp3")), missing,
                               MakeFile(QStringLiteral("three.mp3"))};
    Form->Controller->OpenFiles(files);
    PlayToTheEnd();
    EXPECT_EQ(Form->Queue.Index(), 2);
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[2]);
    const QString said = QStringLiteral("gone.mp3: not found");
    // The box ends the sentence with a full stop.
    EXPECT_EQ(boxes.Texts(), QStringList{said + QLatin1Char('.')});
    ASSERT_FALSE(boxes.Boxes.empty());
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Warning);
    // The display tells of the problem while the next file plays, then shows that file.
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u26A0 ") + said);
    EXPECT_TRUE(Form->Player->PollTimer()->isActive());

    // Bad files first: the first good one plays.
    boxes.Boxes.clear();
    Form->Controller->OpenFiles({missing, folder, files[0]});
    EXPECT_EQ(Form->Queue.Index(), 2);
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_EQ(boxes.Texts(), (QStringList{said + QLatin1Char('.'),
                                          QStringLiteral("a folder.mp3: a folder, not a file.")}));

    // A bad file last: the queue ends there, stopped, with nothing open.
    Form->Controller->OpenFiles({files[0], missing});
    PlayToTheEnd();
    EXPECT_EQ(Form->Queue.Index(), 1);
    EXPECT_EQ(State(), PS_Ready);
    EXPECT_EQ(Form->Controller->Playback(), TMediaControl::TPlayback::Stopped);
}

// Files and folders dropped on the main window join the queue, in their order (folders
// give their audio files, other files are left out; remote items are refused); the
// first of them plays when nothing was playing. With Shift held, the dropped files
// become the queue instead.
TEST_F(MainFormQueueTest, DroppedFilesJoinTheQueueOrWithShiftReplaceIt)
{
    Engine.SetLength(60000);
    const QString before = MakeFile(QStringLiteral("before.mp3"));
    const QStringList files = ThreeFiles();
    QDir(Files.path()).mkdir(QStringLiteral("album"));
    const QString track1 = MakeFile(QStringLiteral("album/01.mp3"));
    const QString track2 = MakeFile(QStringLiteral("album/02.mp2"));
    MakeFile(QStringLiteral("album/cover.txt"));
    const QString album = Files.filePath(QStringLiteral("album"));

    struct Case {
        const char *Name;
        bool Stopped;                   // "before" is stopped when the drop comes
        Qt::KeyboardModifiers Keys;
        QStringList Dropped;
        QStringList Queue;              // the queue afterwards
        QString Playing;                // the file playing afterwards
    };
    const Case cases[] = {
        {"while playing", false, Qt::NoModifier, files, QStringList{before} + files, before},
        {"while stopped", true, Qt::NoModifier, files, QStringList{before} + files, files[0]},
        {"a folder", true, Qt::NoModifier, {album, files[2]}, {before, track1, track2, files[2]}, track1},
        {"with Shift", false, Qt::ShiftModifier, files, files, files[0]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Eject(before);
        if (c.Stopped)
            Click(Form->stopbt);
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : c.Dropped)
            urls.append(QUrl::fromLocalFile(path));
        urls.append(QUrl(QStringLiteral("https://example.invalid/remote.mp3")));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 40), Qt::CopyAction, &data, Qt::LeftButton, c.Keys);
        QApplication::sendEvent(Form.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(100, 40), Qt::CopyAction, &data, Qt::LeftButton, c.Keys);
        QApplication::sendEvent(Form.get(), &drop);
        for (int waited = 0; Form->Queue.Files() != c.Queue && waited < 5000; waited += 20)
            QTest::qWait(20);
        QTest::qWait(20);
        EXPECT_EQ(Form->Queue.Files(), c.Queue);
        EXPECT_EQ(Form->Controller->CurrentTrack().File, c.Playing);
        EXPECT_EQ(State(), PS_Playing);
    }
}

// Waits for Done, at most TimeoutMs, running the events meanwhile.
bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    for (int waited = 0; !done(); waited += 20) {
        if (waited > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// A notice wider than the display runs through it (the line scrolls); the notice box
// shows it whole. A short one stands still.
TEST_F(MainFormQueueTest, ALongNoticeRunsThroughTheDisplay)
{
    MessageRecorder boxes;
    Eject(Files.filePath(QStringLiteral("b.mp3")));
    ASSERT_EQ(boxes.Texts().size(), 1);
    QTest::qWait(TMainForm::kMarqueeStepMs * 3);
    EXPECT_EQ(Form->Edit1->cursorPosition(), 0) << "a short notice stands still";

    const QString name = QStringLiteral("a file with a name far too long for the small display "
                                        "of this player, recorded live.mp3");
    Eject(Files.filePath(name));
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_TRUE(boxes.Texts().at(1).startsWith(name)) << "the box has it whole";
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u26A0 ") + boxes.Texts().at(1).chopped(1))
        << "the box ends it with a full stop";
    EXPECT_EQ(Form->Edit1->cursorPosition(), 0) << "it starts at its start";
    int last = 0;
    EXPECT_TRUE(WaitFor([&] { return Form->Edit1->cursorPosition() > 0; }, 3000));
    last = Form->Edit1->cursorPosition();
    EXPECT_TRUE(WaitFor([&] { return Form->Edit1->cursorPosition() > last; }, 3000))
        << "and moves on";
}

} // namespace
