// The main window with the real engine library and real MPEG audio files, made by
// repeating the frames of a conformance stream (skipped when the streams are absent).
// Output goes to a WAV file or to SDL's dummy sound device, never to a speaker.
#include "about_form.h"
#include "equalizer_window.h"
#include "playlist_window.h"
#include "main_form.h"
#include "slider_thumb.h"
#include "tag_blocks.h"
#include "window_test_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Layer II, 44100 Hz, 192 kbit/s, 49 frames of 1152 samples (about 1.28 s).
const QString kStream = QStringLiteral(TARAMIL_VECTORS_DIR "/l2-fl11.bit");

// Writes Copies back-to-back copies of the stream into Path.
bool RepeatStream(const QString &path, int copies)
{
    QFile source(kStream);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray frames = source.readAll();
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < copies; ++i)
        target.write(frames);
    return true;
}

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kStream))
            GTEST_SKIP() << "conformance streams absent: " << kStream.toStdString();
        TestApp();
        ASSERT_TRUE(Files.isValid());
        ForgetRememberedSettings();
    }

    void TearDown() override
    {
        if (Form && Form->isVisible())
            Form->close();
        Form.reset();
    }

    // Opens the window on the real engine with the given output.
    void StartWindow(TTaramil::TOutmode output)
    {
        Form = std::make_unique<TMainForm>([this, output](TMainForm &form) {
            form.Player->SetDLLPath(QStringLiteral(ORVANE_ENGINE_DIR));
            form.Player->SetOutputMode(output);
            form.Player->SetOutputFilename(Files.filePath(QStringLiteral("out.wav")));
        });
        Form->OpenDlg->OnExecute = [this](const QString &, const QString &, QString &name) {
            name = Chosen;
            return !name.isEmpty();
        };
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        ASSERT_TRUE(Form->Player->EngineLoaded());
    }

    void Eject(const QString &path)
    {
        Chosen = path;
        QTest::mouseClick(Form->ejectbt, Qt::LeftButton, {}, QPoint(3, 3));
    }

    int State() { return Form->Player->GetPlayState(); }

    // Drags the slider's thumb to second Value and lets it go.
    void DragThumbTo(int value)
    {
        TSlider *bar = Form->TrackBar;
        TSliderThumb *thumb = bar->ThumbControl();
        const QPoint grab(4, 3);
        const QPoint to = grab + QPoint(bar->ValueToPixel(value) - thumb->x(), 0);
        QTest::mousePress(thumb, Qt::LeftButton, {}, grab);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(thumb->mapToGlobal(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(thumb, &move);
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, to);
    }

    QTemporaryDir Files;
    QString Chosen;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(RealEngineTest, PlaysALongFileIntoAWavFileAndSetsTheSliderToItsLength)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveFile);
    // 192 copies of 49 frames: 9408 frames, 4 minutes and about 5.7 seconds.
    const QString song = Files.filePath(QStringLiteral("long.mp2"));
    ASSERT_TRUE(RepeatStream(song, 192));
    Eject(song);
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u25B6 long.mp2"));
    EXPECT_EQ(State(), PS_Playing);
    const int length = Form->Player->GetLength();
    EXPECT_GE(length, 245000);
    EXPECT_LT(length, 246000);
    EXPECT_EQ(Form->TrackBar->MaxValue(), 245);

    QTest::mouseClick(Form->pausebt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(State(), PS_Paused);
    QTest::mouseClick(Form->pausebt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(State(), PS_Playing);

    // Closing winds the engine down and unloads it; the WAV file holds what was decoded.
    QTest::mouseClick(Form->Image2, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_FALSE(Form->Player->EngineLoaded());
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_GT(QFileInfo(Files.filePath(QStringLiteral("out.wav"))).size(), 44);
}

TEST_F(RealEngineTest, AShortFileGetsTheSmallestSliderRangeAndEndsAtZero)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveFile);
    const QString song = Files.filePath(QStringLiteral("short.mp2"));
    ASSERT_TRUE(RepeatStream(song, 1));
    Eject(song);
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    // 1.28 s: the smallest range the slider takes, MinValue + Increment.
    EXPECT_EQ(Form->TrackBar->MaxValue(), 10);
    // The poll timer sees the end, stops the engine and the window puts the slider to 0.
    for (int waited = 0; State() != PS_Opened && waited < 10000; waited += 50)
        QTest::qWait(50);
    EXPECT_EQ(State(), PS_Opened);
    EXPECT_EQ(Form->TrackBar->Value(), 0);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(RealEngineTest, ReleasingTheThumbSeeksTheDecoding)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveFile);
    const QString song = Files.filePath(QStringLiteral("long.mp2"));
    ASSERT_TRUE(RepeatStream(song, 192));
    Eject(song);
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(State(), PS_Playing);
    // Decoding into a file runs far faster than real time, but not through 200 seconds of
    // sound in the moment between the play and the seek: a position past 199 s comes from
    // the seek.
    ASSERT_LT(Form->Player->GetPosition(), 150000);

    DragThumbTo(200);
    ASSERT_EQ(Form->TrackBar->Value(), 200);
    EXPECT_GE(Form->Player->GetPosition(), 199000);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(RealEngineTest, PlaysOnTheSoundDeviceSeeksStopsWhilePausedAndPlaysAgain)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveMapper); // SDL's dummy driver in tests
    const QString song = Files.filePath(QStringLiteral("long.mp2"));
    ASSERT_TRUE(RepeatStream(song, 192));
    Eject(song);
    if (boxes.Texts() == QStringList{QStringLiteral("Memory allocation failure!")} ||
        boxes.Texts() == QStringList{QStringLiteral("Global output failure!")})
        GTEST_SKIP() << "this engine build has no sound device";
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(State(), PS_Playing);

    DragThumbTo(30);
    ASSERT_EQ(Form->TrackBar->Value(), 30);
    // Real time: the position is the target second, give or take a frame.
    const int position = Form->Player->GetPosition();
    EXPECT_GE(position, 29000);
    EXPECT_LT(position, 31000);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();

    QTest::mouseClick(Form->pausebt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(State(), PS_Paused);
    // Paused, a seek shows at once and the engine goes there as Play resumes.
    const qint64 paused = Form->Controller->PositionMs();
    QTest::keyClick(Form.get(), Qt::Key_Right);
    EXPECT_EQ(Form->Controller->PositionMs(), paused + 5000);
    EXPECT_EQ(State(), PS_Paused);
    QTest::mouseClick(Form->playbt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_GE(Form->Player->GetPosition(), paused + 4900);
    EXPECT_LT(Form->Player->GetPosition(), paused + 7000);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    QTest::mouseClick(Form->pausebt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(State(), PS_Paused);
    QTest::mouseClick(Form->stopbt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(State(), PS_Opened);
    QTest::mouseClick(Form->playbt, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(State(), PS_Playing);
    EXPECT_LT(Form->Player->GetPosition(), 2000) << "playing again starts from the beginning";
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(RealEngineTest, AFileThatIsNotMpegAudioShowsStreamFailure)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveFile);
    const QString text = Files.filePath(QStringLiteral("notes.mp3"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    Eject(text);
    const QString said = QStringLiteral("notes.mp3: not MPEG audio");
    EXPECT_EQ(Form->Edit1->text(), QStringLiteral("\u26A0 ") + said);
    // The box ends the sentence with a full stop.
    EXPECT_EQ(boxes.Texts(), QStringList{said + QLatin1Char('.')});
}

// A file the engine cannot read, then Play (button and key) and two seconds of polls:
// the failure is shown once, and nothing plays or polls.
TEST_F(RealEngineTest, AFileThatCannotBeOpenedThenPlayShowsOneMessageAndNoMore)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveFile);
    const QString text = Files.filePath(QStringLiteral("notes.mp3"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const std::pair<QString, QString> cases[] = {
        {Files.filePath(QStringLiteral("gone.mp3")),
         QStringLiteral("gone.mp3: not found")},
        {text, QStringLiteral("notes.mp3: not MPEG audio")}};
    for (const auto &[path, said] : cases) {
        boxes.Boxes.clear();
        Eject(path);
        QTest::mouseClick(Form->playbt, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(Form.get(), Qt::Key_Space);
        QTest::qWait(2000);
        EXPECT_EQ(boxes.Texts(), QStringList{said + QLatin1Char('.')}) << path.toStdString();
        EXPECT_EQ(State(), PS_Ready);
        EXPECT_FALSE(Form->Player->PollTimer()->isActive());
    }
}

// The largest sample magnitude of a 16-bit WAV file's data.
int PeakOfWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    int peak = 0;
    for (qsizetype i = 44; i + 1 < bytes.size(); i += 2) {
        const qint16 sample = qint16(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8));
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

// The volume reaches the engine as its scale factor: decoded at 100 % and at 50 %, the
// samples differ by the cube of one half (an eighth). The stream is quiet enough not to
// clip at full volume.
TEST_F(RealEngineTest, TheVolumeScalesTheDecodedSamples)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveFile);
    const QString song = Files.filePath(QStringLiteral("short.mp2"));
    ASSERT_TRUE(RepeatStream(song, 1));
    int peaks[2] = {};
    const int volumes[2] = {100, 50};
    for (int i = 0; i < 2; ++i) {
        Form->Controller->SetVolume(volumes[i]);
        EXPECT_EQ(Form->Player->EntryPoints().MPEG_GetScaleFactor(),
                  PlayerController::ScaleFactorForVolume(volumes[i]));
        Eject(song);
        for (int waited = 0; State() != PS_Opened && waited < 10000; waited += 50)
            QTest::qWait(50);
        ASSERT_EQ(State(), PS_Opened);
        peaks[i] = PeakOfWav(Files.filePath(QStringLiteral("out.wav")));
    }
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_GT(peaks[0], 2000);
    ASSERT_LT(peaks[0], 32767);
    EXPECT_NEAR(double(peaks[1]) / peaks[0], 0.125, 0.002) << peaks[0] << " " << peaks[1];
}

// The file's ReplayGain and an equaliser preset as the engine holds them: its scale
// factor (MPEG_GetScaleFactor) and its subband gains (MPEG_GetEqualizerValue).
TEST_F(RealEngineTest, ReplayGainAndTheEqualizerReachTheEngine)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveFile);
    const QString song = Files.filePath(QStringLiteral("gain.mp2"));
    ASSERT_TRUE(RepeatStream(song, 4));
    {
        QFile file(song);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray frames = file.readAll();
        file.seek(0);
        const QString gain = QStringLiteral("REPLAYGAIN_TRACK_GAIN") + QChar(0) +
                             QStringLiteral("-6.02 dB");
        file.write(tag_blocks::Id3v2(4, {{"TXXX", gain}}) + frames);
    }
    PlayerController &controller = *Form->Controller;
    TReplayGainSettings track;
    track.Mode = TReplayGainMode::Track;
    controller.SetReplayGain(track);
    Eject(song);
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_NEAR(Form->Player->GetScaleFactor(), 16384, 20);

    TEqualizerSettings equalizer;
    equalizer.On = true;
    equalizer.Apply(BuiltInEqualizerPresets().at(4)); // Bass
    controller.SetEqualizer(equalizer);
    const TEngineEqualizer expected = MapToEngine(equalizer, 44100, 0.5);
    EXPECT_EQ(Form->Player->GetScaleFactor(), expected.ScaleFactor);
    for (int k = 0; k < kEngineSubbandCount; ++k)
        EXPECT_EQ(Form->Player->GetEqualizerValue(k + 1), float(expected.Values[k] / 100)) << k;
    EXPECT_GT(expected.Values[0], expected.Values[31]) << "the bass preset lifts the lowest subband";
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
}

// The blocks the sound device played come back through the engine's block-played
// callback, at the stream's rate.
TEST_F(RealEngineTest, TheSoundDeviceHandsBackThePlayedBlocks)
{
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveMapper);
    const QString song = Files.filePath(QStringLiteral("device.mp2"));
    ASSERT_TRUE(RepeatStream(song, 4));
    int rate = 0;
    TTaramil::PlayedBlocks().Take(&rate);
    Eject(song);
    if (!boxes.Boxes.empty())
        GTEST_SKIP() << "no sound device: " << boxes.Texts().join(QLatin1Char('|')).toStdString();
    QByteArray played;
    for (int waited = 0; played.isEmpty() && waited < 5000; waited += 50) {
        QTest::qWait(50);
        played = TTaramil::PlayedBlocks().Take(&rate);
    }
    EXPECT_FALSE(played.isEmpty());
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(played.size() % 4, 0) << "whole 16-bit stereo frames";
}

} // namespace

// Pictures of the windows for a person to look at: the main window playing a file and
// the about window at two moments of its credits. Runs only when ORVANE_SCREENSHOT_DIR
// names a folder, on a real display (for example under xvfb-run with the xcb platform).
TEST_F(RealEngineTest, Screenshots)
{
    const QString folder = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set ORVANE_SCREENSHOT_DIR to take the screenshots";
    ASSERT_TRUE(QDir().mkpath(folder));
    MessageRecorder boxes;
    StartWindow(TTaramil::OP_WaveMapper);
    // Tagged as a user's file would be: the title and artist show in the window's title
    // and the display's tooltip, the display keeps the file's name.
    const QString song = Files.filePath(QStringLiteral("Orvane demo - long.mp2"));
    ASSERT_TRUE(RepeatStream(song, 192));
    {
        QFile file(song);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray frames = file.readAll();
        file.seek(0);
        file.write(tag_blocks::Id3v2(3, {{"TIT2", QStringLiteral("Night Drive")},
                                         {"TPE1", QStringLiteral("Orvane Band")},
                                         {"TALB", QStringLiteral("Demo Tapes")}}) +
                   frames);
    }
    Eject(song);
    if (!boxes.Boxes.empty()) {
        // No sound device in this engine build: play into a WAV file instead.
        boxes.Boxes.clear();
        Form->Player->Close();
        Form->Player->SetOutputMode(TTaramil::OP_WaveFile);
        Eject(song);
    }
    ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(State(), PS_Playing);
    DragThumbTo(87);
    // The music views: a queue of three, the spectrum moving, the volume slider at 70 %.
    const QString second = Files.filePath(QStringLiteral("Second song.mp2"));
    const QString third = Files.filePath(QStringLiteral("Third song.mp2"));
    ASSERT_TRUE(RepeatStream(second, 60));
    ASSERT_TRUE(RepeatStream(third, 30));
    Form->Controller->Act([&] { Form->Controller->AddFiles({second, third}); });
    Form->Controller->SetVolume(70);
    QTest::qWait(TTimeDisplay::kVolumeShowMs + 200);
    const QString picturesFolder = folder;
    auto grabTo = [&picturesFolder](QWidget *window, const QString &name) {
        const QPixmap picture = window->grab();
        EXPECT_TRUE(picture.save(picturesFolder + QLatin1Char('/') + name + QStringLiteral(".png")));
        picture.scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(picturesFolder + QLatin1Char('/') + name + QStringLiteral("@3x.png"));
    };
    grabTo(Form.get(), QStringLiteral("main_window_spectrum_volume"));
    Form->Controller->Actions().ShowPlaylist->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->PlaylistWindow));
    QTest::qWait(300);
    grabTo(Form->PlaylistWindow, QStringLiteral("playlist_window_queue"));
    Form->Controller->Actions().ShowPlaylist->trigger();
    TEqualizerSettings rock;
    rock.On = true;
    rock.Apply(BuiltInEqualizerPresets().at(1));
    Form->EqualizerWindow->SetSettings(rock);
    Form->Controller->SetEqualizer(rock);
    Form->Controller->Actions().ShowEqualizer->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->EqualizerWindow));
    QTest::qWait(300);
    grabTo(Form->EqualizerWindow, QStringLiteral("equalizer_window_rock"));
    Form->Controller->Actions().ShowEqualizer->trigger();
    Form->Player->Pause(); // hold the picture still while it is taken
    Form->TrackBar->SetValue(Form->Player->GetPosition() / 1000);
    QTest::qWait(100);

    // Each picture also three times larger, pixels kept square, for looking closely.
    auto save = [&folder](const QPixmap &picture, const QString &name) {
        EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        picture.scaled(picture.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(folder + QLatin1Char('/') + name + QStringLiteral("@3x.png"));
    };
    // From the screen when there is one, so that the picture shows what the display shows.
    auto shoot = [&save](QWidget *window, const QString &name) {
        QPixmap picture;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            picture = window->screen()->grabWindow(0, window->x(), window->y(), window->width(),
                                                   window->height());
        if (picture.isNull())
            picture = window->grab();
        save(picture, name);
    };
    Form->move(40, 40);
    QTest::qWait(200);
    shoot(Form.get(), QStringLiteral("main_window_playing"));
    {
        QFile title(folder + QStringLiteral("/main_window_title.txt"));
        ASSERT_TRUE(title.open(QIODevice::WriteOnly));
        title.write(Form->windowTitle().toUtf8() + "\n");
    }

    // A part of the screen around the window, for what shows beside it.
    auto shootArea = [&save, this](const QSize &size, const QString &name) {
        QPixmap picture;
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            picture = Form->screen()->grabWindow(0, Form->x() - 10, Form->y() - 10, size.width(),
                                                 size.height());
        if (!picture.isNull())
            save(picture, name);
    };
    Form->Controller->SetVolume(80);
    QTest::qWait(100);
    shoot(Form.get(), QStringLiteral("main_window_volume"));
    QTest::qWait(TTimeDisplay::kVolumeShowMs + 200);
    QTest::mouseClick(Form->TimeDisplay, Qt::LeftButton, {}, QPoint(20, 8));
    QTest::qWait(100);
    shoot(Form.get(), QStringLiteral("main_window_remaining"));
    QTest::mouseClick(Form->TimeDisplay, Qt::LeftButton, {}, QPoint(20, 8));

    QToolTip::showText(Form->Edit1->mapToGlobal(QPoint(60, 12)), Form->Edit1->toolTip(),
                       Form->Edit1);
    QTest::qWait(400);
    shootArea(QSize(420, 220), QStringLiteral("main_window_tooltip"));
    QToolTip::hideText();

    std::unique_ptr<QMenu> menu(Form->CreateContextMenu());
    menu->popup(Form->mapToGlobal(QPoint(120, 40)));
    QTest::qWait(300);
    shootArea(QSize(420, 340), QStringLiteral("main_window_menu"));
    menu->close();

    // A file that cannot be played, with a name longer than the display: the line runs
    // through it, the notice box has it whole.
    Form->Player->Resume();
    const QString gone = Files.filePath(
        QStringLiteral("A recording with a name far too long for the small display.mp3"));
    Eject(gone);
    QTest::qWait(TMainForm::kMarqueeStepMs * 30);
    shoot(Form.get(), QStringLiteral("main_window_long_notice"));
    {
        QFile notice(folder + QStringLiteral("/main_window_long_notice.txt"));
        ASSERT_TRUE(notice.open(QIODevice::WriteOnly));
        notice.write(boxes.Texts().join(QLatin1Char('\n')).toUtf8() + "\n");
    }

    TForm2 about;
    about.KeepsTime = false;  // the steps are made here
    about.Timer1->stop();
    for (int i = 0; i < 60; ++i)
        about.Timer1Timer();
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::qWait(200);
    shoot(&about, QStringLiteral("about_window_credits"));
    for (int i = 0; i < 70; ++i)
        about.Timer1Timer();
    QTest::qWait(200);
    shoot(&about, QStringLiteral("about_window_picture"));
    about.hide();
}
