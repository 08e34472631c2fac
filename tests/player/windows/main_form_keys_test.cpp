// The main window's keys, the mouse wheel and the menu on the right mouse button,
// against the fake engine: what each one asks of the engine and what the window shows.
#include "main_form_fixture.h"

#include "equalizer_window.h"
#include "playlist_window.h"

#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QWheelEvent>

#include <functional>
#include <utility>

namespace {

class MainFormKeysTest : public MainFormTest {
protected:
    // Plays a file of 4:05.9 at 12.7 s; the queue holds three files, the second current.
    void PlaySecondOfThree()
    {
        Engine.SetLength(245900);
        Form->Controller->OpenFiles({MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp3")),
                         MakeFile(QStringLiteral("three.mp3"))});
        Form->Controller->Next();
        ASSERT_EQ(Form->Queue.Index(), 1);
        ASSERT_EQ(State(), PS_Playing);
        Engine.SetPosition(12700);
        Form->Player->TimerTick();
        Engine.ClearLog();
    }

    void Wheel(int angle)
    {
        const QPointF at(100, 60);
        QWheelEvent event(at, Form->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // To the window itself: a wheel turned over one of its pictures travels on to
        // it from the platform, which a sent event does not imitate.
        QApplication::sendEvent(Form.get(), &event);
    }

    QAction *MenuAction(QMenu &menu, const char *name)
    {
        for (QAction *action : menu.actions())
            if (action->objectName() == QLatin1String(name))
                return action;
        ADD_FAILURE() << "no menu item " << name;
        return nullptr;
    }
};

struct KeyCase {
    const char *Name;
    std::function<void(MainFormKeysTest &)> Before; // after PlaySecondOfThree
    int Key;
    Qt::KeyboardModifiers Modifiers;
    const char *Log;   // the engine calls that change something
    int State;         // the play state afterwards
    int QueueIndex;
};

class MainFormKeyTable : public MainFormKeysTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MainFormKeyTable, KeyActsOnTheEngine)
{
    const KeyCase &c = GetParam();
    PlaySecondOfThree();
    if (c.Before) {
        c.Before(*this);
        Engine.ClearLog();
    }
    ASSERT_FALSE(Form->TrackBar->hasFocus());
    QTest::keyClick(Form.get(), Qt::Key(c.Key), c.Modifiers);
    EXPECT_EQ(Engine.Log(), c.Log);
    EXPECT_EQ(State(), c.State);
    EXPECT_EQ(Form->Queue.Index(), c.QueueIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MainFormKeyTable,
    ::testing::Values(
        KeyCase{"SpacePauses", {}, Qt::Key_Space, Qt::NoModifier, "Pause", PS_Paused, 1},
        KeyCase{"SpaceResumes", [](auto &t) { t.Click(t.Form->pausebt); }, Qt::Key_Space,
                Qt::NoModifier, "Resume", PS_Playing, 1},
        KeyCase{"SpacePlaysAStoppedFile", [](auto &t) { t.Click(t.Form->stopbt); },
                Qt::Key_Space, Qt::NoModifier, "Play", PS_Playing, 1},
        KeyCase{"RightSeeksFiveSecondsOn", {}, Qt::Key_Right, Qt::NoModifier, "Seek(17700)",
                PS_Playing, 1},
        KeyCase{"LeftSeeksFiveSecondsBack", {}, Qt::Key_Left, Qt::NoModifier, "Seek(7700)",
                PS_Playing, 1},
        KeyCase{"LeftStopsAtTheStart", [](auto &t) { t.Engine.SetPosition(2000); },
                Qt::Key_Left, Qt::NoModifier, "Seek(0)", PS_Playing, 1},
        KeyCase{"RightStopsAtTheEnd", [](auto &t) { t.Engine.SetPosition(243000); },
                Qt::Key_Right, Qt::NoModifier, "Seek(245900)", PS_Playing, 1},
        // Paused, the seek waits for the resume (see the transport tests).
        KeyCase{"RightWhilePausedStaysPaused", [](auto &t) { t.Click(t.Form->pausebt); },
                Qt::Key_Right, Qt::NoModifier, "", PS_Paused, 1},
        KeyCase{"ArrowsDoNothingWhileStopped", [](auto &t) { t.Click(t.Form->stopbt); },
                Qt::Key_Right, Qt::NoModifier, "", PS_Opened, 1},
        KeyCase{"CtrlRightIsNotASeek", {}, Qt::Key_Right, Qt::ControlModifier, "", PS_Playing, 1},
        KeyCase{"NAtTheLastFileDoesNothing", [](auto &t) { t.Form->Controller->Next(); }, Qt::Key_N,
                Qt::NoModifier, "", PS_Playing, 2},
        KeyCase{"BAtTheFirstFileDoesNothing", [](auto &t) { t.Form->Controller->Previous(); }, Qt::Key_B,
                Qt::NoModifier, "", PS_Playing, 0}),
    [](const auto &info) { return std::string(info.param.Name); });

// N and B open another file: stop, close, name, open and play, in that order.
TEST_F(MainFormKeysTest, NextAndPreviousOpenTheQueuedFiles)
{
    PlaySecondOfThree();
    QTest::keyClick(Form.get(), Qt::Key_N);
    const std::string three = Form->Queue.Files().at(2).toStdString();
    const std::string name = "SetInputFilename(" + three + ")";
    EXPECT_EQ(Engine.Log(), "Stop Close " + name + " " + name + " Open Play");
    EXPECT_EQ(Form->Controller->CurrentTrack().File.toStdString(), three);
    Engine.ClearLog();
    QTest::keyClick(Form.get(), Qt::Key_B);
    QTest::keyClick(Form.get(), Qt::Key_B);
    EXPECT_EQ(Form->Queue.Index(), 0);
    EXPECT_EQ(Form->Controller->CurrentTrack().File, Form->Queue.Files().at(0));
}

// The arrows are the window's wherever the focus is: on the slider too they seek and set
// the volume (the slider keeps Home and End, which seek when the focus leaves it).
TEST_F(MainFormKeysTest, TheSliderPassesTheWindowsKeysOn)
{
    PlaySecondOfThree();
    Form->TrackBar->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(Form->TrackBar->hasFocus());
    const int volume = Form->Controller->Volume();
    QTest::keyClick(Form->TrackBar, Qt::Key_Right);
    QTest::keyClick(Form->TrackBar, Qt::Key_Down);
    EXPECT_EQ(Form->TrackBar->Value(), 17);
    EXPECT_EQ(Form->Controller->Volume(), volume - TMainForm::kVolumeStep);
    EXPECT_EQ(Engine.Log(), "Seek(17700)");
    QTest::keyClick(Form->TrackBar, Qt::Key_Space);
    EXPECT_EQ(State(), PS_Paused);
}

TEST_F(MainFormKeysTest, TheDisplayPassesTheWindowsKeysOn)
{
    PlaySecondOfThree();
    Form->Edit1->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(Form->Edit1->hasFocus());
    ASSERT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 2/3 two.mp3"));
    QTest::keyClick(Form->Edit1, Qt::Key_Right);
    QTest::keyClick(Form->Edit1, Qt::Key_Space);
    EXPECT_EQ(Engine.Log(), "Seek(17700) Pause");
    // The display is not an input: only the state mark changed.
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u2016 2/3 two.mp3"));
}

TEST_F(MainFormKeysTest, CtrlOOpensTheDialog)
{
    Engine.SetLength(60000);
    Chosen = MakeFile(QStringLiteral("chosen.mp3"));
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Form->Controller->CurrentTrack().File, Chosen);
    EXPECT_EQ(State(), PS_Playing);
}

class MainFormCloseKeyTest : public MainFormKeysTest,
                            public ::testing::WithParamInterface<std::pair<int, Qt::KeyboardModifiers>> {};

TEST_P(MainFormCloseKeyTest, ClosesTheWindow)
{
    bool closed = false;
    QObject::connect(Form.get(), &TMainForm::closed, [&closed] { closed = true; });
    QTest::keyClick(Form.get(), Qt::Key(GetParam().first), GetParam().second);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form->Player->EngineLoaded());
}

INSTANTIATE_TEST_SUITE_P(EscapeAndCtrlQ, MainFormCloseKeyTest,
                         ::testing::Values(std::pair{int(Qt::Key_Escape), Qt::KeyboardModifiers()},
                                           std::pair{int(Qt::Key_Q),
                                                     Qt::KeyboardModifiers(Qt::ControlModifier)}));

TEST(MainFormVolume, ScaleFactorFollowsTheCubeOfThePercentage)
{
    const std::pair<int, int> table[] = {{100, 32768}, {50, 4096},  {10, 33}, {5, 4},
                                         {1, 1},       {0, 1},      {-5, 1},  {120, 32768},
                                         {80, 16777}};
    for (const auto &[percent, factor] : table)
        EXPECT_EQ(PlayerController::ScaleFactorForVolume(percent), factor) << percent;
}

TEST_F(MainFormKeysTest, UpDownAndTheWheelSetTheVolumeThroughTheScaleFactor)
{
    PlaySecondOfThree();
    struct Step {
        std::function<void()> Input;
        int Volume;
    };
    const Step steps[] = {
        {[this] { QTest::keyClick(Form.get(), Qt::Key_Up); }, 100}, // already the most
        {[this] { QTest::keyClick(Form.get(), Qt::Key_Down); }, 95},
        {[this] { Wheel(-240); }, 85},
        {[this] { Wheel(60); }, 85}, // half a notch of a fine wheel: not yet
        {[this] { Wheel(60); }, 90},
        {[this] { Wheel(120); }, 95},
    };
    for (const Step &step : steps) {
        step.Input();
        EXPECT_EQ(Form->Controller->Volume(), step.Volume);
        EXPECT_EQ(Engine.ScaleFactor(), PlayerController::ScaleFactorForVolume(step.Volume));
        // Shown in the display for a moment.
        EXPECT_TRUE(Form->TimeDisplay->ShowingVolume());
        EXPECT_EQ(Form->TimeDisplay->text(), QStringLiteral("Volume %1%").arg(step.Volume));
    }
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(Form.get(), Qt::Key_Down);
    EXPECT_EQ(Form->Controller->Volume(), 0);
    EXPECT_EQ(Engine.ScaleFactor(), 1) << "the engine's smallest factor";
    EXPECT_EQ(State(), PS_Playing) << "the volume never touches the transport";
}

TEST_F(MainFormKeysTest, TheMenuOffersWhatHasNoButton)
{
    PlaySecondOfThree();
    std::unique_ptr<QMenu> menu(Form->CreateContextMenu());
    const char *names[] = {"Open", "PlayPause", "Stop", "Previous", "Next", "RemainingTime",
                           "Topfix", "RollUp", "About", "Close"};
    for (const char *name : names)
        ASSERT_NE(MenuAction(*menu, name), nullptr);
    EXPECT_TRUE(MenuAction(*menu, "PlayPause")->text().startsWith(QStringLiteral("Pause")));
    EXPECT_TRUE(MenuAction(*menu, "Next")->isEnabled());
    EXPECT_TRUE(MenuAction(*menu, "Previous")->isEnabled());

    MenuAction(*menu, "Next")->trigger();
    EXPECT_EQ(Form->Queue.Index(), 2);
    MenuAction(*menu, "RemainingTime")->trigger();
    EXPECT_TRUE(Form->TimeDisplay->Remaining());
    MenuAction(*menu, "Topfix")->trigger();
    EXPECT_EQ(TextColour(Form->Label2), QColor(Qt::blue));
    MenuAction(*menu, "PlayPause")->trigger();
    EXPECT_EQ(State(), PS_Paused);

    // Made afresh, it shows the new state.
    menu.reset(Form->CreateContextMenu());
    EXPECT_FALSE(MenuAction(*menu, "Next")->isEnabled()) << "the last file of the queue";
    EXPECT_TRUE(MenuAction(*menu, "PlayPause")->text().startsWith(QStringLiteral("Play")));
    EXPECT_TRUE(MenuAction(*menu, "RemainingTime")->isChecked());
    EXPECT_TRUE(MenuAction(*menu, "Topfix")->isChecked());
    MenuAction(*menu, "RollUp")->trigger();
    EXPECT_EQ(Form->height(), TMainForm::kRolledUpHeight);
}

TEST_F(MainFormKeysTest, WithoutAFileTheMenuOffersOpeningOne)
{
    std::unique_ptr<QMenu> menu(Form->CreateContextMenu());
    EXPECT_TRUE(MenuAction(*menu, "Open")->isEnabled());
    EXPECT_FALSE(MenuAction(*menu, "PlayPause")->isEnabled());
    EXPECT_FALSE(MenuAction(*menu, "Stop")->isEnabled());
    EXPECT_FALSE(MenuAction(*menu, "Next")->isEnabled());
}

} // namespace

namespace {

// The player's keys work in the playlist window too, its list focused: Space pauses and
// resumes, N and B walk the queue, Ctrl+O opens (replaces the queue) as in the main
// window, Ctrl+P hides the window; Up and Down stay the list's.
TEST_F(MainFormKeysTest, PlayerKeysWorkInThePlaylistWindow)
{
    PlaySecondOfThree();
    Form->Controller->Actions().ShowPlaylist->trigger();
    TPlaylistWindow *window = Form->PlaylistWindow;
    ASSERT_TRUE(window->isVisible());
    QListView *list = window->View();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(State(), PS_Paused);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(State(), PS_Playing);
    QTest::keyClick(list, Qt::Key_N);
    EXPECT_EQ(Form->Queue.Index(), 2);
    QTest::keyClick(list, Qt::Key_B);
    EXPECT_EQ(Form->Queue.Index(), 1);
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1) << "the list's own key";
    EXPECT_EQ(Form->Queue.Index(), 1);

    const QString other = MakeFile(QStringLiteral("other.mp3"));
    Chosen = other;
    QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Form->Queue.Files(), QStringList{other}) << "Ctrl+O opens, as in the main window";
    QTest::keyClick(list, Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
}

// The playlist and equaliser windows open docked under the main window (the equaliser
// under the playlist when that shows), where the user left them, and never off screen.
TEST_F(MainFormKeysTest, TheViewWindowsOpenDockedUnderTheMainWindow)
{
    Form->move(120, 80);
    QTest::qWait(20);
    const QRect main = Form->frameGeometry();
    Form->Controller->Actions().ShowPlaylist->trigger();
    const QRect playlist = Form->PlaylistWindow->frameGeometry();
    EXPECT_EQ(playlist.topLeft(), QPoint(main.left(), main.bottom() + 1));
    Form->Controller->Actions().ShowEqualizer->trigger();
    EXPECT_EQ(Form->EqualizerWindow->frameGeometry().topLeft(),
              QPoint(main.left(), playlist.bottom() + 1));

    // Moved by the user, it comes back there; put off every screen, it docks again.
    Form->Controller->Actions().ShowPlaylist->trigger();
    Form->PlaylistWindow->move(300, 400);
    Form->Controller->Actions().ShowPlaylist->trigger();
    EXPECT_EQ(Form->PlaylistWindow->pos(), QPoint(300, 400));
    Form->Controller->Actions().ShowPlaylist->trigger();
    Form->PlaylistWindow->move(100000, 100000);
    Form->Controller->Actions().ShowPlaylist->trigger();
    const QRect screen = Form->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(Form->PlaylistWindow->frameGeometry().topLeft()))
        << Form->PlaylistWindow->pos().x() << "," << Form->PlaylistWindow->pos().y();
}

} // namespace
