// The main window driven with simulated clicks and keys, against the stand-in engine:
// what each control asks of the engine, in which order, and what the window shows.
#include "about_form.h"
#include "main_form_fixture.h"
#include "slider_thumb.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace {

TEST_F(MainFormTest, ComesUpWithTheStoredLayoutAndSettings)
{
    EXPECT_EQ(Form->size(), QSize(280, 116));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Orvane Player 1.0"));
    EXPECT_TRUE(Form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Form->palette().color(QPalette::Window), QColor(Qt::black));

    struct Placement {
        QWidget *Control;
        QRect Geometry;
    };
    const Placement table[] = {
        {Form->Image1, {0, 0, 281, 121}},   {Form->playbt, {7, 88, 201, 25}},
        {Form->pausebt, {40, 88, 25, 25}},  {Form->stopbt, {65, 88, 20, 23}},
        {Form->ejectbt, {128, 88, 20, 25}}, {Form->Image2, {250, 0, 25, 33}},
        {Form->Label1, {8, 16, 25, 25}},
        {Form->TrackBar, {0, 56, 273, 25}}, {Form->Edit1, {32, 24, 209, 18}},
    };
    for (const Placement &p : table)
        EXPECT_EQ(p.Control->geometry(), p.Geometry) << p.Control->objectName().toStdString();

    const std::pair<TImage *, QSize> pictures[] = {
        {Form->Image1, {275, 116}}, {Form->playbt, {22, 23}}, {Form->pausebt, {22, 23}},
        {Form->stopbt, {21, 23}},   {Form->ejectbt, {21, 23}}, {Form->Image2, {25, 42}},
    };
    for (const auto &[image, size] : pictures)
        EXPECT_EQ(image->pixmap().size(), size) << image->objectName().toStdString();

    EXPECT_EQ(Form->Label1->text(), QString(QChar(0xBF)));
    EXPECT_EQ(TextColour(Form->Label1), QColor(Qt::red));
    EXPECT_TRUE(Form->Label1->font().bold());
    EXPECT_EQ(Form->Label1->font().pixelSize(), 24);
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("Topfix"));
    // Label2 sizes itself to its text in whatever face the font fell back to.
    EXPECT_EQ(Form->Label2->pos(), QPoint(160, 88));
    EXPECT_GE(Form->Label2->width(),
              Form->Label2->fontMetrics().horizontalAdvance(QStringLiteral("Topfix")));
    EXPECT_EQ(TextColour(Form->Label2), QColor(Qt::red));
    EXPECT_EQ(Form->Edit1->font().pixelSize(), 8);
    EXPECT_EQ(Form->Edit1->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(Form->Edit1->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_FALSE(Form->Edit1->text().isEmpty());

    TSlider *bar = Form->TrackBar;
    EXPECT_EQ(bar->ImageHThumb().size(), QSize(20, 7));
    EXPECT_EQ(bar->ImageHRuler().size(), QSize(7, 12));
    EXPECT_EQ(bar->ImageHThumbPressed().size(), QSize(20, 7));
    EXPECT_EQ(bar->UserImages(), quint8((1 << 0) | (1 << 1) | (1 << 5)));
    EXPECT_EQ(bar->NumThumbStates(), 1);
    // As a seek bar it also jumps to a click.
    EXPECT_EQ(bar->Options(), TSlider::TSliderOptions(TSlider::soShowPoints) | TSlider::soSmooth |
                                  TSlider::soJumpToClick);
    EXPECT_EQ(bar->Increment(), 10);
    EXPECT_EQ(bar->MinValue(), 0);
    EXPECT_EQ(bar->MaxValue(), 100);
    EXPECT_EQ(bar->Value(), 0);
    EXPECT_EQ(bar->EdgeSize(), 2);
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(bar->ThumbControl()->width(), 20);
    EXPECT_EQ(bar->ComposedRulerSize(), QSize(260, 12));

    TTaramil *player = Form->Player;
    EXPECT_TRUE(player->AutoPlay());
    EXPECT_EQ(player->InputMode(), TTaramil::IP_MPEG);
    EXPECT_EQ(player->OutputMode(), TTaramil::OP_WaveMapper);
    EXPECT_EQ(player->StartPos(), 0);
    EXPECT_EQ(player->EndPos(), 0);
    EXPECT_EQ(player->MMWaveDevice(), 0);
    EXPECT_EQ(Form->OpenDlg->Filter(),
              QStringLiteral("Mpeg layers 1-2-3 File(s)|*.mpeg; *.mp2; *.mp3|All files|*.*"));

    // Its creation handler loaded and initialised the engine.
    EXPECT_TRUE(player->EngineLoaded());
    EXPECT_EQ(Engine.Log(), "Init");
    EXPECT_EQ(State(), PS_Ready);
    EXPECT_TRUE(Form->Expanded);
}

TEST_F(MainFormTest, EjectOpensTheChosenFileAndPlaysIt)
{
    MessageRecorder boxes;
    Engine.SetLength(245900); // 4 minutes 5.9 seconds
    const QString song = MakeFile(QStringLiteral("song.mp3"));
    Eject(song);

    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 song.mp3"));
    EXPECT_EQ(State(), PS_Playing);
    // The name goes to the engine when it is assigned, and again when Open sends its settings.
    const std::string name = "SetInputFilename(" + song.toStdString() + ")";
    EXPECT_EQ(Engine.Log(), "Init " + name + " " + name + " Open Play");
    EXPECT_EQ(Form->TrackBar->MaxValue(), 245);
    EXPECT_EQ(Form->TrackBar->Value(), 0);
    EXPECT_TRUE(boxes.Boxes.empty());

    // A cancelled dialog changes nothing.
    Engine.ClearLog();
    Eject(QString());
    EXPECT_EQ(Form->Controller->CurrentTrack().File, song);
    EXPECT_EQ(Engine.Log(), "");
}

TEST_F(MainFormTest, EjectWhilePlayingStopsAndClosesTheOldFileFirst)
{
    Engine.SetLength(60000);
    Eject(MakeFile(QStringLiteral("one.mp3")));
    Engine.ClearLog();
    const QString two = MakeFile(QStringLiteral("two.mp2"));
    Eject(two);
    const std::string name = "SetInputFilename(" + two.toStdString() + ")";
    EXPECT_EQ(Engine.Log(), "Stop Close " + name + " " + name + " Open Play");
    EXPECT_EQ(State(), PS_Playing);
}

// A file under ten seconds cannot have its length as the slider's range (the slider
// refuses less than MinValue + Increment); it gets that smallest range instead of
// keeping the previous file's, on which its thumb would hardly move.
TEST_F(MainFormTest, AFileUnderTenSecondsGetsTheSmallestSliderRange)
{
    struct Case {
        int LengthMs;
        int MaxValue;
    };
    const Case cases[] = {{9500, 10}, {0, 10}, {10000, 10}, {245900, 245}, {3000, 10}};
    for (const Case &c : cases) {
        Engine.SetLength(245900);
        Eject(MakeFile(QStringLiteral("long.mp3")));
        ASSERT_EQ(Form->TrackBar->MaxValue(), 245);
        Engine.SetLength(c.LengthMs);
        Eject(MakeFile(QStringLiteral("short.mp3")));
        EXPECT_EQ(State(), PS_Playing) << c.LengthMs;
        EXPECT_EQ(Form->TrackBar->MaxValue(), c.MaxValue) << c.LengthMs;
    }
    // Play after a stop sets the range again, by the same rule.
    Click(Form->stopbt);
    Click(Form->playbt);
    EXPECT_EQ(Form->TrackBar->MaxValue(), 10);
}

TEST_F(MainFormTest, PlayActsOnlyOnAnOpenStoppedFile)
{
    Click(Form->playbt);
    EXPECT_EQ(Engine.Log(), "Init") << "no file open: nothing";

    Engine.SetLength(120000);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    Engine.ClearLog();
    Click(Form->playbt);
    EXPECT_EQ(Engine.Log(), "") << "already playing: nothing";

    Click(Form->stopbt);
    EXPECT_EQ(State(), PS_Opened);
    Click(Form->playbt, QPoint(12, 12));
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_EQ(Engine.Log(), "Stop Play");
    EXPECT_EQ(Form->TrackBar->MaxValue(), 120);
}

TEST_F(MainFormTest, PauseButtonTogglesWithPausedFlag)
{
    Engine.SetLength(120000);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    Engine.ClearLog();

    Click(Form->pausebt);
    EXPECT_TRUE(Form->Controller->PausedFlag());
    EXPECT_EQ(State(), PS_Paused);
    Click(Form->pausebt);
    EXPECT_FALSE(Form->Controller->PausedFlag());
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_EQ(Engine.Log(), "Pause Resume");

    // Form->Controller->PausedFlag() follows the engine: after a pause, a stop or the end of the file and a
    // new start, the first press of the button pauses again.
    const std::function<void()> endings[] = {
        [this] { Click(Form->stopbt); },
        [this] {
            Engine.SetEndOfStream(1);
            Form->Player->TimerTick();
        },
    };
    for (const auto &end : endings) {
        Click(Form->pausebt);
        ASSERT_TRUE(Form->Controller->PausedFlag());
        end();
        EXPECT_EQ(State(), PS_Opened);
        EXPECT_FALSE(Form->Controller->PausedFlag());
        Click(Form->playbt);
        ASSERT_EQ(State(), PS_Playing);
        EXPECT_FALSE(Form->Controller->PausedFlag());
        Click(Form->pausebt);
        EXPECT_TRUE(Form->Controller->PausedFlag());
        EXPECT_EQ(State(), PS_Paused);
        Click(Form->pausebt);
        EXPECT_EQ(State(), PS_Playing);
    }
    // Opening another file while paused clears it too.
    Click(Form->pausebt);
    ASSERT_TRUE(Form->Controller->PausedFlag());
    Eject(MakeFile(QStringLiteral("b.mp3")));
    EXPECT_FALSE(Form->Controller->PausedFlag());
    Click(Form->pausebt);
    EXPECT_EQ(State(), PS_Paused);
}

TEST_F(MainFormTest, StopWhilePausedStopsAndPlayStartsFromTheBeginning)
{
    Engine.SetLength(120000);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    Engine.SetPosition(42000);
    Click(Form->pausebt);
    Engine.ClearLog();
    Click(Form->stopbt);
    EXPECT_EQ(State(), PS_Opened);
    EXPECT_EQ(Engine.Log(), "Stop");
    Click(Form->playbt);
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_EQ(Form->TrackBar->Value(), 0);

    // Stop with nothing playing does nothing.
    Click(Form->stopbt);
    Engine.ClearLog();
    Click(Form->stopbt);
    EXPECT_EQ(Engine.Log(), "");
}

TEST_F(MainFormTest, PositionUpdatesMoveTheSliderAndTheEndPutsItBackToZero)
{
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    Engine.SetPosition(12700);
    Form->Player->TimerTick();
    EXPECT_EQ(Form->TrackBar->Value(), 12);

    Engine.SetEndOfStream(1);
    Form->Player->TimerTick();
    EXPECT_EQ(Form->TrackBar->Value(), 0);
    EXPECT_EQ(State(), PS_Opened) << "the file stays open";
}

TEST_F(MainFormTest, ReleasingTheDraggedThumbSeeksToItsSecond)
{
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    Engine.ClearLog();
    TSlider *bar = Form->TrackBar;
    // The thumb's left edge for second 30 of 245 on this slider.
    DragThumbTo(bar->ValueToPixel(30));
    EXPECT_EQ(bar->Value(), 30);
    EXPECT_EQ(Engine.Log(), "Seek(30000)");
}

TEST_F(MainFormTest, LeavingTheSliderSeeksToItsSecond)
{
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    TSlider *bar = Form->TrackBar;
    bar->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    Engine.ClearLog();
    // The slider's own keys (the arrows are the window's) change only the slider ...
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(bar->Value(), 245);
    EXPECT_EQ(Engine.Log(), "");
    // ... until the focus moves on to the next control.
    QTest::keyClick(bar, Qt::Key_Tab);
    EXPECT_TRUE(Form->Edit1->hasFocus());
    EXPECT_EQ(Engine.Log(), "Seek(245000)");
}

TEST_F(MainFormTest, ASeekThatFailsIsShownAndTheProgramGoesOn)
{
    MessageRecorder boxes;
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    Engine.FailNext("MPEG_Seek", 3);
    DragThumbTo(Form->TrackBar->ValueToPixel(100));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, QStringLiteral("Orvane Player"));
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Global engine failure!"));
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Critical);
    Click(Form->pausebt);
    EXPECT_EQ(State(), PS_Paused);
}

TEST_F(MainFormTest, AFileThatCannotBeReadShowsStreamFailure)
{
    MessageRecorder boxes;
    const QString missing = Files.filePath(QStringLiteral("gone.mp3"));
    Eject(missing);
    const QString said = QStringLiteral("gone.mp3: not found");
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u26A0 ") + said);
    EXPECT_EQ(boxes.Texts(), QStringList{said + QLatin1Char('.')});
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Warning) << "a notice, not an error box";
    EXPECT_EQ(State(), PS_Ready);
}

TEST_F(MainFormTest, AnErrorInsideThePollTimerIsShownNotThrown)
{
    MessageRecorder boxes;
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    ASSERT_TRUE(Form->Player->PollTimer()->isActive());
    Engine.FailNext("MPEG_GetPlayState", 4);
    Engine.SetEndOfStream(1); // the tick stops playback, which asks for the play state
    QTest::qWait(200);
    EXPECT_TRUE(boxes.Texts().contains(QStringLiteral("Internal error!")));
}

// A file the engine cannot read is left "open" by the engine without a stream; played,
// every poll would fail the same way, and the error box would come back as soon as it
// was closed. The window closes such a file at once: Play then has nothing to start.
TEST_F(MainFormTest, AFailedOpenThenPlayShowsOneMessageAndNoMore)
{
    MessageRecorder boxes;
    Eject(Files.filePath(QStringLiteral("gone.mp3")));
    const QStringList said{QStringLiteral("gone.mp3: not found.")};
    ASSERT_EQ(boxes.Texts(), said);
    EXPECT_EQ(State(), PS_Ready);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Orvane Player 1.0"));

    Click(Form->playbt);
    QTest::keyClick(Form.get(), Qt::Key_Space);
    Form->Controller->Play();
    QTest::qWait(2000); // forty poll periods
    EXPECT_EQ(boxes.Texts(), said);
    EXPECT_FALSE(Form->Player->PollTimer()->isActive());
    EXPECT_EQ(State(), PS_Ready);
}

// An engine error that every poll meets again (here a failing output, as a full disk
// gives while the playback thread writes) is shown once; it may show once more only
// after the user has done something.
TEST_F(MainFormTest, AnErrorThePollMeetsOnEveryTickIsShownOnce)
{
    MessageRecorder boxes;
    Engine.SetLength(245900);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    ASSERT_TRUE(Form->Player->PollTimer()->isActive());
    Engine.FailCall("MPEG_GetPosition", ERR_Output);
    QTest::qWait(2000);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Global output failure!")});

    Click(Form->pausebt); // the poll rests while paused ...
    QTest::qWait(500);
    EXPECT_FALSE(Form->Player->PollTimer()->isActive());
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Global output failure!")});
    Click(Form->pausebt); // ... and meets the error again once playing
    QTest::qWait(1000);
    EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("Global output failure!"),
                                          QStringLiteral("Global output failure!")}));

    Engine.ClearFailures();
    QTest::qWait(500);
    EXPECT_EQ(boxes.Boxes.size(), 2u);
}

// A refused start (no sound device, an output that cannot be created) leaves the file
// open and stopped, with no poll running.
TEST_F(MainFormTest, ARefusedStartIsShownOnceAndLeavesNoPollRunning)
{
    MessageRecorder boxes;
    Engine.SetLength(60000);
    Engine.FailNext("MPEG_Play", ERR_Memory);
    Eject(MakeFile(QStringLiteral("a.mp3")));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Memory allocation failure!")});
    EXPECT_EQ(State(), PS_Opened);
    EXPECT_FALSE(Form->Player->PollTimer()->isActive());
    QTest::qWait(300);
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    Click(Form->playbt);
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_TRUE(Form->Player->PollTimer()->isActive());
}

TEST_F(MainFormTest, DoubleClickOnTheBackgroundRollsTheWindowUpAndDown)
{
    QTest::mouseDClick(Form->Image1, Qt::LeftButton, {}, QPoint(200, 8));
    EXPECT_EQ(Form->height(), 20);
    EXPECT_FALSE(Form->Expanded);
    QTest::mouseDClick(Form->Image1, Qt::LeftButton, {}, QPoint(200, 8));
    EXPECT_EQ(Form->height(), 116);
    EXPECT_TRUE(Form->Expanded);
}

TEST_F(MainFormTest, DraggingTheBackgroundMovesTheWindow)
{
    const QPoint before = Form->pos();
    TImage *skin = Form->Image1;
    QTest::mousePress(skin, Qt::LeftButton, {}, QPoint(200, 8));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 48), skin->mapToGlobal(QPointF(260, 48)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(skin, &move);
    QTest::mouseRelease(skin, Qt::LeftButton, {}, QPoint(260, 48));
    EXPECT_EQ(Form->pos(), before + QPoint(60, 40));
    EXPECT_EQ(Form->height(), 116) << "a drag is not a click";
}

TEST_F(MainFormTest, TopfixTogglesStayOnTopAndItsColour)
{
    Click(Form->Label2);
    EXPECT_TRUE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(TextColour(Form->Label2), QColor(Qt::blue));
    EXPECT_TRUE(Form->isVisible());
    Click(Form->Label2);
    EXPECT_FALSE(Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(TextColour(Form->Label2), QColor(Qt::red));
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(MainFormTest, TheQuestionMarkShowsTheAboutWindow)
{
    TForm2 about;
    Form2 = &about;
    Click(Form->Label1, QPoint(8, 8));
    EXPECT_TRUE(about.isVisible());
    about.hide();
    Form2 = nullptr;
}

TEST_F(MainFormTest, ADroppedFileIsOpenedAsEjectWould)
{
    Engine.SetLength(245900);
    const QString song = MakeFile(QStringLiteral("dropped.mp3"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(song)});
    QDragEnterEvent enter(QPoint(100, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &drop);
    // Added off the GUI thread: it plays a moment later.
    for (int waited = 0; State() != PS_Playing && waited < 5000; waited += 20)
        QTest::qWait(20);
    EXPECT_EQ(Form->Controller->CurrentTrack().File, song);
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_EQ(Form->TrackBar->MaxValue(), 245);

    // Something that is not a local file is refused.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent refused(QPoint(100, 40), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(Form.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

struct CloseCase {
    const char *Name;
    bool Play;
    bool Pause;
    const char *Log;
};

class MainFormCloseTest : public MainFormTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainFormCloseTest, ClosingWindsTheEngineDownInOrder)
{
    const CloseCase &c = GetParam();
    Engine.SetLength(60000);
    if (c.Play)
        Eject(MakeFile(QStringLiteral("a.mp3")));
    if (c.Pause)
        Click(Form->pausebt);
    bool closed = false;
    QObject::connect(Form.get(), &TMainForm::closed, [&closed] { closed = true; });
    Engine.ClearLog();
    Click(Form->Image2, QPoint(12, 12));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(Form->Player->EngineLoaded());
    EXPECT_EQ(Engine.Log(), c.Log);
}

INSTANTIATE_TEST_SUITE_P(States, MainFormCloseTest,
                         ::testing::Values(CloseCase{"Idle", false, false, "Deinit"},
                                           CloseCase{"Playing", true, false, "Stop Close Deinit"},
                                           CloseCase{"Paused", true, true,
                                                     "Resume Stop Close Deinit"}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Without an engine: the window still comes up and every button that needs the engine
// says so.
TEST(MainFormWithoutEngine, ShowsTheLoadFailureAndStillComesUp)
{
    TestApp();
    ForgetRememberedSettings();
    QTemporaryDir empty;
    MessageRecorder boxes;
    TMainForm form([&empty](TMainForm &f) { f.Player->SetDLLPath(empty.path()); });
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Can't load dll file!")});
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, QStringLiteral("Orvane Player"));
    EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_FALSE(form.Player->EngineLoaded());

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.playbt, Qt::LeftButton, {}, QPoint(3, 3));
    const QString any = empty.filePath(QStringLiteral("any.mp3"));
    {
        QFile file(any);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    form.OpenDlg->OnExecute = [any](const QString &, const QString &, QString &name) {
        name = any;
        return true;
    };
    QTest::mouseClick(form.ejectbt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("\u25A0 any.mp3")) << "the name shows first";
    EXPECT_EQ(boxes.Texts(), (QStringList{QStringLiteral("Can't load dll file!"),
                                          QStringLiteral("Can't load dynamic link library."),
                                          QStringLiteral("Can't load dynamic link library.")}));
    // Closing with nothing loaded is quiet.
    form.close();
    EXPECT_EQ(boxes.Boxes.size(), 3u);
}

} // namespace
