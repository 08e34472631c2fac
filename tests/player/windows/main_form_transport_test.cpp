// The seek bar, the keys and the play button as a user meets them, against the fake
// engine: a click on the bar seeks there, the poll leaves a held thumb alone, the
// window's keys work wherever the focus is, a paused file plays on with Play and seeks,
// only the drawn play button plays, and the display tells the state, the place in the
// queue and what plays.
#include "main_form_fixture.h"

#include "tag_blocks.h"

#include <QTimer>
#include <QWindow>

namespace {

using tag_blocks::Id3v1;
using tag_blocks::Id3v2;

class MainFormTransportTest : public MainFormTest {
protected:
    // A file of 10 minutes playing at 49.8 s.
    void PlayTenMinutes()
    {
        Engine.SetLength(600000);
        Eject(MakeFile(QStringLiteral("ten minutes.mp3")));
        ASSERT_EQ(State(), PS_Playing);
        Engine.SetPosition(49800);
        Form->Player->TimerTick();
        ASSERT_EQ(Form->TrackBar->Value(), 49);
        Engine.ClearLog();
    }

    // The point of the seek bar whose value is Second: the middle of the thumb there.
    QPoint PointOf(int second) const
    {
        const TSlider *bar = Form->TrackBar;
        return QPoint(bar->ValueToPixel(second) + bar->ThumbControl()->width() / 2,
                      bar->ThumbControl()->y() + 2);
    }

    // A click as the window system delivers it: to whatever control is at Point of the
    // window (masks and stacking count).
    void ClickWindowAt(QPoint point)
    {
        QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, point);
    }
};

TEST_F(MainFormTransportTest, AClickOnTheSeekBarJumpsThereAndSeeks)
{
    PlayTenMinutes();
    TSlider *bar = Form->TrackBar;
    QTest::mouseClick(bar, Qt::LeftButton, {}, PointOf(300));
    EXPECT_EQ(bar->Value(), 300);
    EXPECT_EQ(Engine.Log(), "Seek(300000)");
    EXPECT_FALSE(bar->CurrentlySeeking());
}

// Held on the bar, the thumb stays where the pointer put it while the poll goes on
// reporting the playing position; the release seeks there.
TEST_F(MainFormTransportTest, ThePollNeverMovesTheThumbWhileTheButtonIsHeld)
{
    PlayTenMinutes();
    TSlider *bar = Form->TrackBar;
    ASSERT_TRUE(Form->Player->PollTimer()->isActive());
    const QPoint end = PointOf(600);
    QTest::mousePress(bar, Qt::LeftButton, {}, end);
    EXPECT_EQ(bar->Value(), 600);
    EXPECT_TRUE(bar->CurrentlySeeking());
    for (int position : {65100, 66100, 67900}) {
        Engine.SetPosition(position);
        QTest::qWait(120); // a few polls
        EXPECT_EQ(bar->Value(), 600) << position;
        EXPECT_EQ(bar->ThumbControl()->x(), bar->ValueToPixel(600));
    }
    EXPECT_EQ(Engine.Log(), "") << "nothing seeks before the release";
    // Moved while held, the thumb follows the pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(PointOf(450)), bar->mapToGlobal(QPointF(PointOf(450))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(bar->Value(), 450);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, PointOf(450));
    EXPECT_EQ(Engine.Log(), "Seek(450000)");
}

TEST_F(MainFormTransportTest, TheWindowsKeysWorkAfterTheSeekBarWasUsed)
{
    PlayTenMinutes();
    TSlider *bar = Form->TrackBar;
    QTest::mouseClick(bar, Qt::LeftButton, {}, PointOf(100));
    ASSERT_EQ(Engine.Log(), "Seek(100000)");
    ASSERT_TRUE(bar->hasFocus());
    Engine.ClearLog();
    const int volume = Form->Controller->Volume();
    // The keys go where the focus is: the seek bar.
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Down);
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Up);
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_EQ(Engine.Log(), "Seek(105000) Seek(100000)");
    EXPECT_EQ(Form->Controller->Volume(), volume - TMainForm::kVolumeStep);
    EXPECT_EQ(bar->Value(), 100);
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_EQ(State(), PS_Paused);
    // The bar keeps its own Home.
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(bar->Value(), 0);
}

TEST_F(MainFormTransportTest, PlayResumesAPausedFile)
{
    PlayTenMinutes();
    Click(Form->pausebt);
    ASSERT_EQ(State(), PS_Paused);
    Engine.ClearLog();
    Click(Form->playbt, QPoint(12, 12));
    EXPECT_EQ(Engine.Log(), "Resume");
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_FALSE(Form->Controller->PausedFlag());
    EXPECT_TRUE(Form->Player->PollTimer()->isActive());
    // The pause button pauses again (it follows the engine).
    Click(Form->pausebt);
    EXPECT_EQ(State(), PS_Paused);
    // The media controls' Play does the same.
    Form->Controller->Play();
    EXPECT_EQ(State(), PS_Playing);
}

// The engine moves a playing file only: paused, the window shows the new place at once
// and the engine goes there as it resumes, so that seeking makes no sound.
TEST_F(MainFormTransportTest, APausedFileSeeksWithTheBarAndTheKeysAndStaysPaused)
{
    PlayTenMinutes();
    Click(Form->pausebt);
    ASSERT_EQ(State(), PS_Paused);
    EXPECT_FALSE(Form->Player->PollTimer()->isActive()) << "nothing to poll while paused";
    Engine.ClearLog();
    QTest::mouseClick(Form->TrackBar, Qt::LeftButton, {}, PointOf(200));
    EXPECT_EQ(Form->TrackBar->Value(), 200);
    QTest::keyClick(Form.get(), Qt::Key_Right);
    EXPECT_EQ(State(), PS_Paused);
    EXPECT_EQ(Form->Controller->PositionMs(), 205000);
    EXPECT_EQ(Form->TrackBar->Value(), 205);
    EXPECT_EQ(Form->TimeDisplay->text(), QStringLiteral("3:25"));
    EXPECT_EQ(Engine.Log(), "");
    Click(Form->pausebt);
    EXPECT_EQ(Engine.Log(), "Resume Seek(205000)");
    EXPECT_EQ(State(), PS_Playing);
    // A stop forgets a seek made while paused.
    Click(Form->pausebt);
    QTest::keyClick(Form.get(), Qt::Key_Left);
    Click(Form->stopbt);
    Engine.ClearLog();
    Click(Form->playbt, QPoint(12, 12));
    EXPECT_EQ(Engine.Log(), "Play");
}

// The play picture is 22 pixels wide in a control that spans the strip under the other
// buttons (x 7 to 208): only the picture plays; the gaps and the label beside it do not.
TEST_F(MainFormTransportTest, OnlyTheDrawnPlayButtonStartsPlayback)
{
    Engine.SetLength(120000);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    Click(Form->stopbt);
    ASSERT_EQ(State(), PS_Opened);
    Engine.ClearLog();
    const QRect strip = Form->playbt->geometry();
    ASSERT_EQ(strip, QRect(7, 88, 201, 25));
    const QRect drawn = Form->playbt->ClickArea().translated(strip.topLeft());
    EXPECT_EQ(drawn.size(), QSize(22, 23));
    // In the strip, outside the picture and outside the other buttons.
    for (const QPoint at : {QPoint(34, 100), QPoint(100, 100), QPoint(110, 95), QPoint(200, 110),
                            QPoint(30, 111)}) {
        QWidget *hit = Form->childAt(at);
        EXPECT_NE(hit, Form->playbt) << at.x() << "," << at.y();
        ClickWindowAt(at);
        EXPECT_EQ(State(), PS_Opened) << at.x() << "," << at.y();
    }
    EXPECT_EQ(Engine.Log(), "");
    ClickWindowAt(drawn.center());
    EXPECT_EQ(State(), PS_Playing);
}

TEST_F(MainFormTransportTest, TheDisplayShowsTheStateThePlaceAndArtistTitle)
{
    Engine.SetLength(60000);
    const QByteArray tagged = Id3v2(3, {{"TIT2", QStringLiteral("Night Drive")},
                                        {"TPE1", QStringLiteral("Orvane Band")}}) +
                              QByteArray(512, '\0');
    const QStringList files = {MakeFile(QStringLiteral("first.mp3")),
                               MakeFile(QStringLiteral("tagged.mp3"), tagged),
                               MakeFile(QStringLiteral("title only.mp3"),
                                        QByteArray(512, '\0') +
                                            Id3v1(QStringLiteral("Only A Title"), {}, {}))};
    Form->Controller->OpenFiles(files);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 1/3 first.mp3")) << "the name, not the path";
    Form->Controller->Next();
    const QString name = QStringLiteral("2/3 Orvane Band \u2013 Night Drive");
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 ") + name);
    Click(Form->pausebt);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u2016 ") + name);
    Click(Form->stopbt);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25A0 ") + name);
    QTest::keyClick(Form.get(), Qt::Key_Space);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 ") + name);
    Form->Controller->Next();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 3/3 Only A Title"));
    // One file alone has no place to tell.
    Eject(files[0]);
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 first.mp3"));
}

} // namespace
