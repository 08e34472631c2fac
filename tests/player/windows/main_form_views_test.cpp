// The main window with its music views on the fake engine: the volume slider and the
// spectrum in the skin, the playlist and equaliser windows shown from the actions and
// remembered, and what they ask of the controller.
#include "equalizer_window.h"
#include "main_form_fixture.h"
#include "playlist_window.h"
#include "frequency_bars_view.h"
#include "volume_slider.h"

#include <QAction>
#include <QCheckBox>
#include <QListView>
#include <QMenu>

#include <memory>

namespace {

using MainFormViewsTest = MainFormTest;

// Checks each view against each control of the skin in pairs, so a change to one of the place
// constants that makes a view cover a button, the seek bar or the display fails here with both
// names.
TEST_F(MainFormViewsTest, TheViewsSitInTheSkinClearOfTheSpecifiedControls)
{
    EXPECT_EQ(Form->Spectrum->geometry(), TMainForm::kSpectrumPlace);
    EXPECT_EQ(Form->VolumeSlider->geometry(), TMainForm::kVolumePlace);
    const QRect window(0, 0, 280, TMainForm::kFullHeight);
    // The casts give the list a single element type; without them the loop could not deduce one
    // from pointers to different classes.
    for (QWidget *view : {static_cast<QWidget *>(Form->Spectrum),
                          static_cast<QWidget *>(Form->VolumeSlider)}) {
        EXPECT_TRUE(window.contains(view->geometry()));
        for (QWidget *control :
             {static_cast<QWidget *>(Form->playbt), static_cast<QWidget *>(Form->pausebt),
              static_cast<QWidget *>(Form->stopbt), static_cast<QWidget *>(Form->ejectbt),
              static_cast<QWidget *>(Form->Label2), static_cast<QWidget *>(Form->Image2),
              static_cast<QWidget *>(Form->TrackBar), static_cast<QWidget *>(Form->Edit1)}) {
            // The play control's strip is wider than its picture; only its picture counts.
            const QRect place = control == Form->playbt ? QRect(7, 88, 22, 23) : control->geometry();
            EXPECT_FALSE(place.intersects(view->geometry()))
                << view->objectName().toStdString() << " over " << control->objectName().toStdString();
        }
    }
}

// Volume and mute have to agree in the controller, the slider and the engine whichever side
// changes them, so the changes here come from the keys as well as from the slider.
TEST_F(MainFormViewsTest, TheVolumeSliderAndTheControllerMoveTogether)
{
    Eject(MakeFile(QStringLiteral("a.mp3")));
    QTest::keyClick(Form.get(), Qt::Key_Down);
    EXPECT_EQ(Form->VolumeSlider->Volume(), 95);
    // A click on the wedge sets the volume there; on the speaker it mutes.
    const QRect wedge = Form->VolumeSlider->WedgeRect();
    QTest::mouseClick(Form->VolumeSlider, Qt::LeftButton, {}, QPoint(wedge.left(), wedge.center().y()));
    EXPECT_EQ(Form->Controller->Volume(), Form->VolumeSlider->Volume());
    // Only a bound is checked, since the exact volume at the left end of the wedge depends on how
    // its pixels map to values.
    EXPECT_LT(Form->Controller->Volume(), 20);
    EXPECT_EQ(Engine.ScaleFactor(), PlayerController::ScaleFactorForVolume(Form->Controller->Volume()));
    QTest::mouseClick(Form->VolumeSlider, Qt::LeftButton, {},
                      Form->VolumeSlider->SpeakerRect().center());
    EXPECT_TRUE(Form->Controller->Muted());
    // Muted, the engine gets a scale factor of 1, not 0.
    EXPECT_EQ(Engine.ScaleFactor(), 1);
    // Muted with the speaker and unmuted with the key: both act on the same state, and the slider
    // follows.
    QTest::keyClick(Form.get(), Qt::Key_M);
    EXPECT_FALSE(Form->Controller->Muted());
    EXPECT_FALSE(Form->VolumeSlider->Muted());
}

// Whether the spectrum runs depends on the window being in sight as well as on the user's choice,
// so rolling up or hiding the window has to stop it and rolling down has to start it again.
TEST_F(MainFormViewsTest, TheSpectrumRunsOnlyWhileTheWindowShowsAtFullHeight)
{
    Eject(MakeFile(QStringLiteral("a.mp3")));
    EXPECT_TRUE(Form->Spectrum->Active());
    EXPECT_TRUE(Form->Controller->SpectrumRunning());
    Form->Image1DblClick(); // rolled up: the spectrum is out of sight
    EXPECT_FALSE(Form->Controller->SpectrumRunning());
    Form->Image1DblClick();
    EXPECT_TRUE(Form->Controller->SpectrumRunning());
    Form->hide();
    EXPECT_FALSE(Form->Controller->SpectrumRunning());
}

TEST_F(MainFormViewsTest, TheSpectrumTurnedOffInTheMenuStaysOffAfterARestart)
{
    // The menu belongs to the window: made afresh for each use, gone before the window.
    auto triggerSpectrum = [this](bool checkedBefore) {
        // The caller owns the menu; the pointer deletes it when the lambda ends, which is before
        // the window is destroyed further down.
        std::unique_ptr<QMenu> menu(Form->CreateContextMenu());
        QAction *action = menu->findChild<QAction *>(QStringLiteral("Spectrum"));
        // A failed assertion leaves only the lambda, not the whole test, but it keeps the lines
        // below from using a null action.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isChecked(), checkedBefore);
        action->trigger();
    };
    Eject(MakeFile(QStringLiteral("a.mp3")));
    triggerSpectrum(true);
    EXPECT_FALSE(Form->Spectrum->Active());
    EXPECT_FALSE(Form->Controller->SpectrumRunning());
    Form->close();
    Form.reset();

    // The new window goes into the fixture's own pointer, so the lambda above, which reads Form at
    // each call, works on the new window too.
    Form = std::make_unique<TMainForm>([](TMainForm &form) {
        form.Player->SetDLLPath(QString::fromStdString(FakeEngine::Folder()));
    });
    // The global pointer has to follow, since the window it was set for has been destroyed.
    MainForm = Form.get();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_FALSE(Form->Spectrum->Active()) << "off when the player closed";
    triggerSpectrum(false);
    EXPECT_TRUE(Form->Spectrum->Active());
}

TEST_F(MainFormViewsTest, ThePlaylistAndEqualizerWindowsComeAndGoAndAreRemembered)
{
    const TPlayerActions &actions = Form->Controller->Actions();
    EXPECT_FALSE(Form->PlaylistWindow->isVisible());
    QTest::keyClick(Form.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(Form->PlaylistWindow->isVisible());
    EXPECT_TRUE(actions.ShowPlaylist->isChecked());
    // The playlist was opened with a key and the equaliser through its action; both ways have to
    // show the window.
    actions.ShowEqualizer->trigger();
    EXPECT_TRUE(Form->EqualizerWindow->isVisible());
    // Closed by the user: the action follows.
    Form->EqualizerWindow->close();
    EXPECT_FALSE(actions.ShowEqualizer->isChecked());
    Form->PlaylistWindow->move(300, 200);
    // Read back after the move instead of taking 300, 200 for granted, as the window system may
    // place the window elsewhere.
    const QPoint place = Form->PlaylistWindow->pos();
    // At this point the playlist is open and the equaliser closed, so the next run has one window
    // of each kind to restore.
    Form->close();
    Form.reset();

    Form = std::make_unique<TMainForm>([](TMainForm &form) {
        form.Player->SetDLLPath(QString::fromStdString(FakeEngine::Folder()));
    });
    MainForm = Form.get();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_TRUE(Form->PlaylistWindow->isVisible()) << "open when the player closed";
    EXPECT_EQ(Form->PlaylistWindow->pos(), place);
    EXPECT_FALSE(Form->EqualizerWindow->isVisible());
}

TEST_F(MainFormViewsTest, ThePlaylistWindowPlaysWhatIsAskedAndTheEqualizerReachesTheEngine)
{
    Engine.SetLength(60000);
    const QStringList files = {MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp3"))};
    Form->Controller->OpenFiles(files);
    ASSERT_EQ(Form->PlaylistWindow->View()->model()->rowCount(), 2);
    // Sends the window's own signal directly; rows count from 0, so 1 asks for two.mp3.
    emit Form->PlaylistWindow->PlayRequested(1);
    EXPECT_EQ(Form->Controller->CurrentTrack().File, files[1]);
    EXPECT_EQ(State(), PS_Playing);

    ASSERT_TRUE(Form->EqualizerWindow->ChoosePreset(QStringLiteral("Classical")));
    // The preset is chosen while the equaliser is still off; the click switches it on, and only
    // then are the engine's values checked.
    Form->EqualizerWindow->OnBox()->click();
    EXPECT_TRUE(Form->Controller->Equalizer().On);
    EXPECT_TRUE(Engine.EqualizerOn());
    const TEngineEqualizer expected = MapToEngine(Form->Controller->Equalizer(), 44100, 1.0);
    // The engine's bands are numbered from 1 and the array from 0: Values[0] is compared with band
    // 1.
    for (int k = 0; k < kEngineSubbandCount; ++k)
        EXPECT_EQ(Engine.EqualizerValue(k + 1), expected.Values[k]) << k;
}

// Add (Ctrl+A) takes several files and adds them after the queue; with nothing open the
// first of them plays, otherwise the playing file goes on.
TEST_F(MainFormViewsTest, AddTakesSeveralFilesIntoTheQueue)
{
    Engine.SetLength(60000);
    QStringList offered;
    // The handler holds a reference to offered, so each later assignment decides what the next
    // dialog returns. An empty list makes it return false, which counts as cancelled.
    Form->OpenDlg->OnExecuteMany = [&offered](const QString &, const QString &, QStringList &names) {
        names = offered;
        return !names.isEmpty();
    };
    offered = {MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp3"))};
    QTest::keyClick(Form.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Form->Queue.Files(), offered);
    EXPECT_EQ(Form->Controller->CurrentTrack().File, offered[0]);
    EXPECT_EQ(State(), PS_Playing);
    // A copy, because offered is about to be replaced and the check below needs the first two
    // files as well.
    const QStringList first = offered;
    offered = {MakeFile(QStringLiteral("three.mp3"))};
    // Cleared after the first file started, so any engine call caused by the second Add would show
    // in the log.
    Engine.ClearLog();
    Form->Controller->Actions().Add->trigger();
    EXPECT_EQ(Form->Queue.Files(), first + offered);
    EXPECT_EQ(Engine.Log(), "") << "the playing file goes on";
    offered.clear();
    Form->Controller->Actions().Add->trigger(); // cancelled
    EXPECT_EQ(Form->Queue.Count(), 3);
}

} // namespace
