// What the main window shows of the open file and what it remembers, against the fake
// engine: title and artist from the tags, the time in the display, and the settings kept
// between runs (in the test program's own scratch folder).
#include "main_form_fixture.h"
#include "tag_blocks.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace {

using namespace tag_blocks;

// The tests drive the fixture's window through its controls and read the result from its title,
// tooltip and display text. A length is set on the fake engine before a file is opened; a new
// position reaches the display once the player's timer tick runs. The tests of remembered state
// close and destroy that window and build a second one on the same settings, while the first-run
// test checks what a window shows when nothing has been stored.
class MainFormTrackTest : public MainFormTest {};

// The title falls back step by step: artist and title, then the title alone, then the file name.
// The tooltip lists only the tags that were found and ends with the path.
TEST_F(MainFormTrackTest, TitleAndArtistFromTheTagsNameTheWindowAndTheDisplaysTooltip)
{
    Engine.SetLength(245900);
    struct Case {
        const char *Name;
        QByteArray Content;
        QString Title;   // of the window
        QStringList Tip; // lines of the display's tooltip before the file's path
    };
    // The ID3v2 block stands before the 512 zero bytes and the ID3v1 block after them, because
    // those formats sit at the start and at the end of a file.
    const Case cases[] = {
        {"tagged.mp3",
         Id3v2(3, {{"TIT2", QStringLiteral("Night Drive")},
                   {"TPE1", QStringLiteral("Orvane Band")},
                   {"TALB", QStringLiteral("Demo Tapes")}}) +
             QByteArray(512, '\0'),
         QStringLiteral("Orvane Band - Night Drive - Orvane Player 1.0"),
         {QStringLiteral("Title: Night Drive"), QStringLiteral("Artist: Orvane Band"),
          QStringLiteral("Album: Demo Tapes")}},
        {"title only.mp2",
         QByteArray(512, '\0') + Id3v1(QStringLiteral("Only A Title"), {}, {}),
         QStringLiteral("Only A Title - Orvane Player 1.0"),
         {QStringLiteral("Title: Only A Title")}},
        {"untagged.mp3", QByteArray(512, '\0'), QStringLiteral("untagged.mp3 - Orvane Player 1.0"),
         {}},
    };
    // All cases share one window, so tags left over from the previous file would show up here: the
    // untagged file comes last and must have a tooltip of nothing but its path.
    for (const Case &c : cases) {
        const QString path = MakeFile(QString::fromLatin1(c.Name), c.Content);
        Eject(path);
        EXPECT_EQ(Form->Controller->CurrentTrack().File, path);
        EXPECT_EQ(Form->windowTitle(), c.Title);
        EXPECT_EQ(Form->Edit1->toolTip(), (c.Tip + QStringList{path}).join(QLatin1Char('\n')));
        EXPECT_EQ(Form->Controller->CurrentTrack().LengthMs, 245900);
    }
    // A file that cannot be opened leaves the file that was open, and its title.
    const QString title = Form->windowTitle();
    // Taken after the loop, so title and file are those of untagged.mp3, the last one opened.
    const QString open = Form->Controller->CurrentTrack().File;
    MessageRecorder boxes;
    Eject(Files.filePath(QStringLiteral("gone.mp3")));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("gone.mp3: not found.")});
    EXPECT_EQ(Form->windowTitle(), title);
    EXPECT_EQ(Form->Controller->CurrentTrack().File, open);
}

TEST(TTimeDisplay, TimeTexts)
{
    // The values sit on both sides of each change of format. Part seconds are dropped, so 59999 ms
    // is still 0:59; hours appear from 3600000 ms on, and the minutes then take two digits. A
    // negative time reads as 0:00.
    const std::pair<qint64, const char *> table[] = {
        {0, "0:00"},          {999, "0:00"},         {1000, "0:01"},       {59999, "0:59"},
        {60000, "1:00"},      {245900, "4:05"},      {3599999, "59:59"},   {3600000, "1:00:00"},
        {3723000, "1:02:03"}, {36000000, "10:00:00"}, {-5000, "0:00"},
    };
    for (const auto &[ms, text] : table)
        EXPECT_EQ(TTimeDisplay::TimeText(ms), QLatin1String(text)) << ms;
}

TEST_F(MainFormTrackTest, TheDisplayShowsTheTimeAndAClickTurnsItToTheRemainingTime)
{
    TTimeDisplay *time = Form->TimeDisplay;
    EXPECT_TRUE(time->text().isEmpty()) << "no file";
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    EXPECT_EQ(time->text(), QStringLiteral("0:00"));
    Engine.SetPosition(12700);
    // The tick is called by hand, so the new position is shown at once without waiting for the
    // poll timer.
    Form->Player->TimerTick();
    EXPECT_EQ(time->text(), QStringLiteral("0:12"));

    Click(time, QPoint(20, 8));
    EXPECT_TRUE(time->Remaining());
    EXPECT_EQ(time->text(), QStringLiteral("-3:53")); // 245.9 - 12.7 = 233.2 s
    // Within the same elapsed second the remaining one may turn over.
    Engine.SetPosition(12950);
    // 245900 - 12950 = 232950 ms, shown as 3:52, though the elapsed time still reads 0:12. The
    // subtraction has to be done in milliseconds: whole seconds would give 245 - 12 = 233, which
    // is 3:53.
    Form->Player->TimerTick();
    EXPECT_EQ(time->text(), QStringLiteral("-3:52"));
    Engine.SetPosition(65000);
    Form->Player->TimerTick();
    EXPECT_EQ(time->text(), QStringLiteral("-3:00"));
    // A second click goes back to the elapsed time: 65 s is 1:05.
    Click(time, QPoint(20, 8));
    EXPECT_EQ(time->text(), QStringLiteral("1:05"));

    // The end, and a stop, put it back to the start.
    Engine.SetEndOfStream(1);
    Form->Player->TimerTick();
    EXPECT_EQ(time->text(), QStringLiteral("0:00"));
    // Playing again and moving to 30 s gives the stop a time other than zero to clear.
    Click(Form->playbt);
    Engine.SetPosition(30000);
    Form->Player->TimerTick();
    Click(Form->stopbt);
    EXPECT_EQ(time->text(), QStringLiteral("0:00"));
    EXPECT_EQ(Form->TrackBar->Value(), 0);

    // The time never runs under the file's name: the display leaves it room.
    EXPECT_GE(Form->Edit1->textMargins().right(),
              Form->Edit1->geometry().right() - time->geometry().left());
}

TEST_F(MainFormTrackTest, TheVolumeShowsForAMomentThenTheTimeAgain)
{
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    TTimeDisplay *time = Form->TimeDisplay;
    // Kept before the key press, because the display changes its width for the volume text and
    // must return to exactly this place.
    const QRect home = time->geometry();
    QTest::keyClick(Form.get(), Qt::Key_Down);
    EXPECT_EQ(time->text(), QStringLiteral("Volume 95%"));
    EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance(time->text()));
    EXPECT_EQ(time->geometry().right(), home.right()) << "it grows to the left";
    // qWait keeps the event loop running, so the timed return to the time can happen; the extra
    // 300 ms allow for a late timer.
    QTest::qWait(TTimeDisplay::kVolumeShowMs + 300);
    EXPECT_FALSE(time->ShowingVolume());
    EXPECT_EQ(time->text(), QStringLiteral("0:00"));
    EXPECT_EQ(time->geometry(), home);
}

TEST_F(MainFormTrackTest, VolumeTopfixFolderPlaceAndTimeModeAreRememberedForTheNextRun)
{
    Engine.SetLength(60000);
    // The file lies in a subfolder, so the folder remembered can be told from the scratch folder
    // itself.
    QDir(Files.path()).mkdir(QStringLiteral("music"));
    Eject(MakeFile(QStringLiteral("music/a.mp3")));
    // Two steps of 5 take the volume from 100 to 90.
    QTest::keyClick(Form.get(), Qt::Key_Down);
    QTest::keyClick(Form.get(), Qt::Key_Down);
    Click(Form->Label2);
    Click(Form->TimeDisplay, QPoint(20, 8));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Counted from the corner of the available area, so that a taskbar at the top or left does not
    // cover the place.
    const QPoint place = screen.topLeft() + QPoint(100, 120);
    Form->move(place);
    Form->close();
    // The first window is gone before the second is built, so the second can know these values
    // only from the stored settings.
    Form.reset();

    Engine.Reset();
    Engine.SetEngineRules(1);
    TMainForm next([](TMainForm &form) {
        form.Player->SetDLLPath(QString::fromStdString(FakeEngine::Folder()));
    });
    EXPECT_EQ(next.Controller->Volume(), 90);
    EXPECT_EQ(Engine.ScaleFactor(), PlayerController::ScaleFactorForVolume(90)) << "sent once loaded";
    EXPECT_EQ(TextColour(next.Label2), QColor(Qt::blue));
    EXPECT_TRUE(next.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(next.TimeDisplay->Remaining());
    EXPECT_EQ(next.pos(), place);
    QString startFolder;
    // Stands in for the open dialog: it notes the folder it was to start in and returns false, as
    // a cancelled dialog does, so no file is opened.
    next.OpenDlg->OnExecute = [&startFolder](const QString &, const QString &folder, QString &) {
        startFolder = folder;
        return false;
    };
    next.ejectbtClick();
    EXPECT_EQ(startFolder, Files.filePath(QStringLiteral("music")));
    next.close();
}

TEST_F(MainFormTrackTest, AFirstRunStartsAtFullVolumeWithNothingRemembered)
{
    EXPECT_EQ(Form->Controller->Volume(), 100);
    EXPECT_EQ(Engine.ScaleFactor(), 32768);
    EXPECT_FALSE(Form->TimeDisplay->Remaining());
    EXPECT_TRUE(Form->OpenDlg->InitialDir().isEmpty());
    EXPECT_EQ(TextColour(Form->Label2), QColor(Qt::red));
}

} // namespace
