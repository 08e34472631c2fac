// PlayerController without a window, on the fake engine with the engine's rules: the
// queue's order (repeat, shuffle), the queue kept across a restart, volume and mute,
// ReplayGain and the equaliser as the engine receives them, the played blocks that feed
// the spectrum, and the shared actions.
#include "player_controller.h"

#include "played_blocks.h"
#include "playlist.h"
#include "queue_file.h"
#include "player_settings.h"
#include "tag_blocks.h"
#include "track_facts_reader.h"
#include "tone_stream.h"
#include "window_test_support.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

class PlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Engine.Loaded()) << "stand-in engine missing: " << FakeEngine::Path();
        ASSERT_TRUE(Files.isValid());
        ForgetRememberedSettings();
        TTaramil::LastReportedPos = 0;
        Engine.SetLength(60000);
        Controller = Make();
    }

    void TearDown() override
    {
        if (Controller && Controller->Player->EngineLoaded())
            Controller->UnloadEngine();
        Controller.reset();
    }

    // A controller set up as the main window sets its own, its engine loaded.
    std::unique_ptr<PlayerController> Make()
    {
        auto controller = std::make_unique<PlayerController>();
        controller->Player->SetDLLPath(QString::fromStdString(FakeEngine::Folder()));
        controller->Player->SetAutoPlay(true);
        controller->LoadEngine();
        return controller;
    }

    QString MakeFile(const QString &name, const QByteArray &content = "not really audio")
    {
        const QString path = Files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QStringList ThreeFiles()
    {
        return {MakeFile(QStringLiteral("one.mp3")), MakeFile(QStringLiteral("two.mp3")),
                MakeFile(QStringLiteral("three.mp3"))};
    }

    // The engine reaches the end of the file at its next poll.
    void EndOfFile()
    {
        Engine.SetEndOfStream(1);
        Controller->Player->TimerTick();
        Engine.SetEndOfStream(0);
    }

    FakeEngine Engine;
    QTemporaryDir Files;
    MessageRecorder Boxes;
    std::unique_ptr<PlayerController> Controller;
};

// What follows the end of a file, by repeat mode, from the middle and from the end of a
// queue of three.
TEST_F(PlayerControllerTest, TheEndOfAFileGoesOnAsTheRepeatModeSays)
{
    using TLoop = TMediaControl::TLoop;
    struct Case {
        TLoop Loop;
        int From;
        int Then;      // the queue's place after the end
        bool Playing;  // and whether it plays
    };
    const Case cases[] = {
        {TLoop::None, 1, 2, true},     {TLoop::None, 2, 2, false},
        {TLoop::Track, 1, 1, true},    {TLoop::Track, 2, 2, true},
        {TLoop::Playlist, 1, 2, true}, {TLoop::Playlist, 2, 0, true},
    };
    const QStringList files = ThreeFiles();
    for (const Case &c : cases) {
        Controller->OpenFiles(files);
        Controller->SetLoop(c.Loop);
        for (int i = 0; i < c.From; ++i)
            Controller->Next();
        ASSERT_EQ(Controller->Queue.Index(), c.From);
        Engine.ClearLog();
        EndOfFile();
        const int loop = static_cast<int>(c.Loop);
        EXPECT_EQ(Controller->Queue.Index(), c.Then) << loop << " from " << c.From;
        EXPECT_EQ(Controller->Playback() == TMediaControl::TPlayback::Playing, c.Playing)
            << loop << " from " << c.From;
        if (c.Playing) {
            EXPECT_EQ(Controller->CurrentTrack().File, files[c.Then]);
        }
    }
}

// While a file plays, the engine is told which file the queue goes on with, as the
// repeat mode and the queue's order say, and told anew when they change; when the
// engine is heard to play it, the queue and the track follow without a stop.
TEST_F(PlayerControllerTest, TheFileToFollowIsNamedAheadAndTakenWhenHeard)
{
    using TLoop = TMediaControl::TLoop;
    const QStringList files = ThreeFiles();
    auto named = [this] {
        QCoreApplication::processEvents();
        const char *next = Engine.NextInputFilename();
        return next ? QString::fromLocal8Bit(next) : QString();
    };
    Controller->OpenFiles(files);
    ASSERT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
    EXPECT_EQ(named(), files[1]);
    Controller->SetLoop(TLoop::Track);
    EXPECT_EQ(named(), files[0]);
    Controller->SetLoop(TLoop::None);
    EXPECT_EQ(named(), files[1]);
    // The next entry taken out of the queue: the one after it follows instead.
    Controller->Model->removeRows(1, 1);
    EXPECT_EQ(named(), files[2]);

    QList<QString> tracks;
    QObject::connect(Controller.get(), &PlayerController::TrackChanged,
                     [&](const TTrackInfo &track) { tracks.append(track.File); });
    Engine.ClearLog();
    ASSERT_EQ(Engine.HearNext(), 1);
    Controller->Player->TimerTick();
    EXPECT_EQ(Controller->Queue.Index(), 1);
    EXPECT_EQ(Controller->CurrentTrack().File, files[2]);
    EXPECT_EQ(tracks, QList<QString>{files[2]});
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
    EXPECT_EQ(Engine.Log(), "") << "no stop, close or open at the change";
    // The last file of the queue: nothing follows.
    EXPECT_EQ(named(), QString());
}

TEST_F(PlayerControllerTest, ShuffledEveryFilePlaysOnceARound)
{
    const QStringList files = ThreeFiles();
    Controller->Model->PlaylistForSetup().SeedShuffle(7);
    Controller->OpenFiles(files);
    Controller->SetShuffle(true);
    EXPECT_TRUE(Controller->Shuffle());
    EXPECT_TRUE(Controller->Actions().Shuffle->isChecked());
    QStringList heard{Controller->CurrentTrack().File};
    EndOfFile();
    heard.append(Controller->CurrentTrack().File);
    EndOfFile();
    heard.append(Controller->CurrentTrack().File);
    heard.sort();
    QStringList sorted = files;
    sorted.sort();
    EXPECT_EQ(heard, sorted);
    EndOfFile();
    EXPECT_NE(Controller->Playback(), TMediaControl::TPlayback::Playing) << "repeat off: one round";
}

TEST_F(PlayerControllerTest, ARestartKeepsTheQueueItsOrderAndThePlaceInTheFile)
{
    const QStringList files = ThreeFiles();
    Controller->OpenFiles(files);
    Controller->Next();
    Controller->SetLoop(TMediaControl::TLoop::Playlist);
    Engine.SetPosition(12000);
    Controller->ShowPosition();
    Controller->UnloadEngine();
    Controller.reset();

    Engine.Reset();
    Engine.SetEngineRules(1);
    Engine.SetLength(60000);
    Controller = Make();
    EXPECT_EQ(Controller->Queue.Files(), files);
    EXPECT_EQ(Controller->Queue.Index(), 1);
    EXPECT_EQ(Controller->Loop(), TMediaControl::TLoop::Playlist);
    EXPECT_EQ(Controller->DisplayText(QString()), QStringLiteral("\u25A0 2/3 two.mp3"));
    EXPECT_EQ(Engine.Log(), "Init") << "nothing opened before the user asks";
    Engine.ClearLog();
    Controller->Play();
    EXPECT_EQ(Controller->CurrentTrack().File, files[1]);
    const std::string two = "SetInputFilename(" + files[1].toStdString() + ")";
    EXPECT_EQ(Engine.Log(), two + " " + two + " Open Play Seek(12000)");

    // Files named to the program replace the kept queue.
    const QString other = MakeFile(QStringLiteral("other.mp3"));
    Controller->OpenFiles({other});
    EXPECT_EQ(Controller->Queue.Files(), QStringList{other});
}

TEST_F(PlayerControllerTest, MuteKeepsTheVolumeAndBothAreKept)
{
    Controller->SetVolume(50);
    EXPECT_EQ(Engine.ScaleFactor(), PlayerController::ScaleFactorForVolume(50));
    Controller->SetMuted(true);
    EXPECT_EQ(Engine.ScaleFactor(), 1);
    EXPECT_EQ(Controller->Volume(), 50);
    EXPECT_TRUE(Controller->Actions().Mute->isChecked());
    Controller->UnloadEngine();
    Controller.reset();

    Controller = Make();
    EXPECT_TRUE(Controller->Muted());
    EXPECT_EQ(Controller->Volume(), 50);
    EXPECT_EQ(Engine.ScaleFactor(), 1);
    // The volume keys are meant to be heard: they end the mute.
    Controller->Actions().VolumeUp->trigger();
    EXPECT_FALSE(Controller->Muted());
    EXPECT_EQ(Controller->Volume(), 55);
    EXPECT_EQ(Engine.ScaleFactor(), PlayerController::ScaleFactorForVolume(55));
}

// The scale factor the engine holds for a file tagged with -6.02 dB track and -12.04 dB
// album gain, by mode; read back with MPEG_GetScaleFactor.
TEST_F(PlayerControllerTest, ReplayGainFromTheTagsReachesTheEngine)
{
    auto txxx = [](const char *name, const char *value) {
        return std::pair<QByteArray, QString>{
            "TXXX", QString::fromLatin1(name) + QChar(0) + QString::fromLatin1(value)};
    };
    const QString tagged = MakeFile(
        QStringLiteral("tagged.mp3"),
        tag_blocks::Id3v2(4, {txxx("REPLAYGAIN_TRACK_GAIN", "-6.02 dB"),
                              txxx("REPLAYGAIN_ALBUM_GAIN", "-12.04 dB")}) +
            tone_stream::LayerOneStream(20, {-1, 12}));
    struct Case {
        TReplayGainMode Mode;
        double PreampDb;
        int Volume;
        double Level; // against unity
    };
    const Case cases[] = {
        {TReplayGainMode::Off, 0, 100, 1.0},
        {TReplayGainMode::Track, 0, 100, 0.5},
        {TReplayGainMode::Album, 0, 100, 0.25},
        {TReplayGainMode::Auto, 0, 100, 0.25}, // album order: the album gain
        {TReplayGainMode::Track, 6.02, 100, 1.0},
        {TReplayGainMode::Track, 0, 50, 0.5 * 0.125},
    };
    Controller->OpenFile(tagged);
    ASSERT_TRUE(Controller->TrackReplayGain().TrackGainDb.has_value());
    for (const Case &c : cases) {
        TReplayGainSettings settings;
        settings.Mode = c.Mode;
        settings.PreampDb = c.PreampDb;
        Controller->SetVolume(c.Volume);
        Controller->SetReplayGain(settings);
        const int expected = static_cast<int>(std::lround(32768 * c.Level));
        EXPECT_NEAR(Controller->Player->GetScaleFactor(), expected, expected / 500 + 1)
            << ReplayGainModeName(c.Mode).toStdString() << " " << c.PreampDb << " dB, " << c.Volume
            << " %";
    }
    // Shuffled, automatic takes the track gain.
    TReplayGainSettings automatic;
    automatic.Mode = TReplayGainMode::Auto;
    Controller->SetReplayGain(automatic);
    EXPECT_NEAR(Controller->Player->GetScaleFactor(), 32768 * 0.25 * 0.125, 16);
    Controller->SetShuffle(true);
    EXPECT_NEAR(Controller->Player->GetScaleFactor(), 32768 * 0.5 * 0.125, 16);
    // The menu's preamp and peak guard.
    for (QAction *action : Controller->Actions().ReplayGainPreamp)
        if (action->data().toInt() == 6)
            action->trigger();
    EXPECT_EQ(Controller->ReplayGain().PreampDb, 6);
    EXPECT_NEAR(Controller->Player->GetScaleFactor(), 32768 * 1.0 * 0.125, 16);
    Controller->Actions().ReplayGainPreventClipping->trigger();
    EXPECT_FALSE(Controller->ReplayGain().PreventClipping);
    // Kept for the next run.
    Controller->UnloadEngine();
    Controller = Make();
    EXPECT_EQ(Controller->ReplayGain().Mode, TReplayGainMode::Auto);
    EXPECT_EQ(Controller->ReplayGain().PreampDb, 6);
    EXPECT_FALSE(Controller->Actions().ReplayGainPreventClipping->isChecked());
    EXPECT_TRUE(Controller->Actions().ReplayGainAuto->isChecked());
}

// A preset's curve as the engine's gains (read back with MPEG_GetEqualizerValue) and its
// scale factor; off gives the engine's equaliser off and the plain volume.
TEST_F(PlayerControllerTest, AnEqualizerPresetSetsTheEnginesGains)
{
    Controller->OpenFile(MakeFile(QStringLiteral("a.mp3")));
    const int rate = Controller->SampleRate();
    ASSERT_EQ(rate, 44100);
    for (const TEqualizerPreset &preset : BuiltInEqualizerPresets()) {
        TEqualizerSettings settings;
        settings.On = true;
        settings.Apply(preset);
        Controller->SetEqualizer(settings);
        const TEngineEqualizer expected = MapToEngine(settings, rate, 1.0);
        EXPECT_TRUE(Engine.EqualizerOn()) << preset.Name.toStdString();
        EXPECT_EQ(Engine.ScaleFactor(), expected.ScaleFactor) << preset.Name.toStdString();
        for (int k = 0; k < kEngineSubbandCount; ++k) {
            ASSERT_EQ(Engine.EqualizerValue(k + 1), expected.Values[k])
                << preset.Name.toStdString() << " subband " << k;
            ASSERT_EQ(Controller->Player->GetEqualizerValue(k + 1),
                      static_cast<float>(expected.Values[k] / 100));
        }
    }
    TEqualizerSettings rock;
    rock.On = true;
    rock.Apply(BuiltInEqualizerPresets().at(1));
    Controller->SetEqualizer(rock);
    const TEngineEqualizer bass = MapToEngine(rock, rate, 1.0);
    EXPECT_NE(bass.Values[0], bass.Values[20]) << "a curve, not flat";

    TEqualizerSettings off = rock;
    off.On = false;
    Controller->SetEqualizer(off);
    EXPECT_FALSE(Engine.EqualizerOn());
    EXPECT_EQ(Engine.ScaleFactor(), 32768);

    // The settings are kept; the next run sends them as soon as the engine is there.
    Controller->SetEqualizer(rock);
    Controller->UnloadEngine();
    Engine.Reset();
    Engine.SetEngineRules(1);
    Controller = Make();
    EXPECT_EQ(Controller->Equalizer(), rock);
    EXPECT_TRUE(Engine.EqualizerOn());
    EXPECT_EQ(Engine.EqualizerValue(1), MapToEngine(rock, 44100, 1.0).Values[0]);
}

// 16-bit stereo PCM of a sine, Frames frames at Rate Hz.
QByteArray Sine(double hz, int frames, int rate, double amplitude = 0.5)
{
    QByteArray pcm(frames * 4, '\0');
    auto *samples = reinterpret_cast<int16_t *>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const auto value = static_cast<int16_t>(
            std::lround(32767 * amplitude * std::sin(2 * M_PI * hz * i / rate)));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return pcm;
}

TEST_F(PlayerControllerTest, PlayedBlocksFeedTheSpectrumOnlyWhileItShowsAndPlays)
{
    std::vector<std::vector<float>> bars;
    Controller->OpenFiles({MakeFile(QStringLiteral("a.mp3"))});
    QObject::connect(Controller.get(), &PlayerController::SpectrumChanged,
                     [&bars](const std::vector<float> &heights, const std::vector<float> &) {
                         bars.push_back(heights);
                     });
    ASSERT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
    EXPECT_FALSE(Controller->SpectrumRunning()) << "no view shows it";
    Controller->SetSpectrumShown(true);
    EXPECT_TRUE(Controller->SpectrumRunning());

    // The engine's thread hands over a block of a 1 kHz tone.
    const QByteArray tone = Sine(1000, 4608, 44100);
    ASSERT_TRUE(Engine.PlayBlock(tone.constData(), tone.size(), 44100));
    Controller->SpectrumFrame();
    ASSERT_FALSE(bars.empty());
    const std::vector<float> heights = bars.back();
    const TSpectrumAnalyser &analyser = Controller->Analyser();
    int loudest = 0;
    for (int i = 1; i < int(heights.size()); ++i)
        if (heights[i] > heights[loudest])
            loudest = i;
    EXPECT_LE(analyser.BarEdgeHz(loudest), 1000);
    EXPECT_GE(analyser.BarEdgeHz(loudest + 1), 1000);

    // Paused: nothing more is taken in, the bars fall and the frames stop.
    Controller->Pause();
    ASSERT_TRUE(Engine.PlayBlock(tone.constData(), tone.size(), 44100));
    for (int i = 0; i < 200 && Controller->SpectrumRunning(); ++i)
        Controller->SpectrumFrame();
    EXPECT_FALSE(Controller->SpectrumRunning());
    for (float h : Controller->Analyser().Bars())
        EXPECT_EQ(h, 0.0f);
    // Hidden while playing: no frames either.
    Controller->Play();
    EXPECT_TRUE(Controller->SpectrumRunning());
    Controller->SetSpectrumShown(false);
    EXPECT_FALSE(Controller->SpectrumRunning());
}

TEST(TPlayedBlocks, KeepsTheNewestBytesInOrderAndHandsThemOverOnce)
{
    TPlayedBlocks blocks;
    int rate = 0;
    EXPECT_TRUE(blocks.Take(&rate).isEmpty());
    // Blocks that wrap round the ring: what comes out is the newest capacity's worth, in
    // order.
    const std::size_t block = 12000;
    std::vector<char> all;
    for (int n = 0; n < 5; ++n) {
        std::vector<char> bytes(block);
        for (std::size_t i = 0; i < block; ++i)
            bytes[i] = static_cast<char>((n * block + i) % 251);
        all.insert(all.end(), bytes.begin(), bytes.end());
        blocks.Push(bytes.data(), bytes.size(), 48000, 2);
    }
    const QByteArray taken = blocks.Take(&rate);
    EXPECT_EQ(rate, 48000);
    ASSERT_EQ(std::size_t(taken.size()), TPlayedBlocks::kCapacityBytes);
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), all.end() - TPlayedBlocks::kCapacityBytes));
    EXPECT_TRUE(blocks.Take(&rate).isEmpty()) << "taken once";
    // A block larger than the ring keeps its end.
    std::vector<char> big(TPlayedBlocks::kCapacityBytes + 100);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 253);
    blocks.Push(big.data(), big.size(), 44100, 2);
    const QByteArray end = blocks.Take(&rate);
    EXPECT_TRUE(std::equal(end.begin(), end.end(), big.end() - TPlayedBlocks::kCapacityBytes));
    // Mono is not what the engine plays: left out.
    blocks.Push(big.data(), 400, 44100, 1);
    EXPECT_TRUE(blocks.Take(&rate).isEmpty());
}

TEST_F(PlayerControllerTest, TheActionsFollowTheStateAndDriveIt)
{
    const TPlayerActions &actions = Controller->Actions();
    EXPECT_FALSE(actions.PlayPause->isEnabled());
    EXPECT_FALSE(actions.Stop->isEnabled());
    const QStringList files = ThreeFiles();
    Controller->OpenFiles(files);
    EXPECT_TRUE(actions.PlayPause->text().startsWith(QStringLiteral("Pause")));
    EXPECT_TRUE(actions.Next->isEnabled());
    EXPECT_FALSE(actions.Previous->isEnabled());
    actions.Next->trigger();
    EXPECT_EQ(Controller->Queue.Index(), 1);
    actions.PlayPause->trigger();
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Paused);
    EXPECT_TRUE(actions.PlayPause->text().startsWith(QStringLiteral("Play")));
    actions.Stop->trigger();
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Stopped);
    actions.RepeatAll->trigger();
    EXPECT_EQ(Controller->Loop(), TMediaControl::TLoop::Playlist);
    actions.Next->trigger();
    actions.Next->trigger();
    EXPECT_EQ(Controller->Queue.Index(), 0) << "repeat all wraps round";
    actions.RepeatOne->trigger();
    EXPECT_TRUE(actions.RepeatOne->isChecked());
    EXPECT_FALSE(actions.RepeatAll->isChecked());
}

// A queue of files none of which plays, under repeat all, is tried once round and
// stops (each file told of once).
TEST_F(PlayerControllerTest, AQueueOfUnplayableFilesUnderRepeatAllStops)
{
    Controller->SetLoop(TMediaControl::TLoop::Playlist);
    Controller->OpenFiles({Files.filePath(QStringLiteral("gone1.mp3")),
                           Files.filePath(QStringLiteral("gone2.mp3"))});
    EXPECT_EQ(Boxes.Texts().size(), 2);
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Stopped);
}

} // namespace

namespace {

// Names that are no file, named as one: the engine refuses them, and the reason is found
// without opening them (a FIFO opened for reading would wait for a writer for ever).
TEST_F(PlayerControllerTest, AFifoOrAFolderInTheQueueIsNamedAndPassedOver)
{
    const QString fifo = Files.filePath(QStringLiteral("f.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString after = MakeFile(QStringLiteral("after.mp3"));
    Controller->OpenFiles({fifo, Files.path(), after});
    const QStringList texts = Boxes.Texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("f.mp3: a named pipe (FIFO), not a file")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("a folder, not a file"))) << texts[1].toStdString();
    EXPECT_EQ(Controller->CurrentTrack().File, after);
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
}

// Tags that take long to read hold nothing up: the file opens and plays with its name
// shown and the gain for files without ReplayGain; the title and the gain follow when
// they are read. Facts that come after another file was opened are dropped.
TEST_F(PlayerControllerTest, TagsReadSlowlyFollowTheOpenFileAndNeverAnother)
{
    TReplayGainSettings gain;
    gain.Mode = TReplayGainMode::Track;
    Controller->SetReplayGain(gain);
    auto release = std::make_shared<std::atomic_bool>(false);
    Controller->FactsReader().ReadFacts = [release](const QString &file) {
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        TTrackFacts facts;
        facts.Tags.Title = QStringLiteral("Title of ") + QFileInfo(file).fileName();
        facts.Gain.TrackGainDb = -6.0206;
        return facts;
    };
    const QString slow = MakeFile(QStringLiteral("slow.mp3"));
    Controller->OpenFiles({slow});
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
    EXPECT_TRUE(Controller->CurrentTrack().Title.isEmpty());
    EXPECT_EQ(Controller->DisplayText(QString()), QStringLiteral("\u25B6 slow.mp3"));
    EXPECT_EQ(Engine.ScaleFactor(), 32768);
    release->store(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Controller->CurrentTrack().Title.isEmpty(); }));
    EXPECT_EQ(Controller->CurrentTrack().Title, QStringLiteral("Title of slow.mp3"));
    EXPECT_EQ(Controller->Model->Playlist().At(0).Title, QStringLiteral("Title of slow.mp3"));
    EXPECT_EQ(Engine.ScaleFactor(), 16384);

    // Late facts of a file no longer open.
    release->store(false);
    Controller->OpenFiles({MakeFile(QStringLiteral("first.mp3"))});
    Controller->FactsReader().ReadFacts = [](const QString &) { return TTrackFacts(); };
    const QString second = MakeFile(QStringLiteral("second.mp3"));
    Controller->OpenFiles({second});
    release->store(true);
    QTest::qWait(300);
    EXPECT_EQ(Controller->CurrentTrack().File, second);
    EXPECT_TRUE(Controller->CurrentTrack().Title.isEmpty());
    EXPECT_EQ(Engine.ScaleFactor(), 32768);
}

} // namespace

namespace {

// What the engine is sent for files whose tags ask for +60 dB: +12 dB (130452) without a
// usable peak, as far as full scale (131072 for a peak of 0.25) with one.
TEST_F(PlayerControllerTest, AHugeReplayGainLiftReachesTheEngineBounded)
{
    auto txxx = [](const char *name, const char *value) {
        return std::pair<QByteArray, QString>{
            "TXXX", QString::fromLatin1(name) + QChar(0) + QString::fromLatin1(value)};
    };
    TReplayGainSettings settings;
    settings.Mode = TReplayGainMode::Track;
    Controller->SetReplayGain(settings);
    const std::pair<const char *, int> cases[] = {
        {nullptr, 130452}, {"0", 130452}, {"1e-300", 130452}, {"0.25", 131072}};
    int number = 0;
    for (const auto &[peak, scale] : cases) {
        tag_blocks::Fields fields = {txxx("REPLAYGAIN_TRACK_GAIN", "+60.00 dB")};
        if (peak)
            fields.push_back(txxx("REPLAYGAIN_TRACK_PEAK", peak));
        const QString file = MakeFile(QStringLiteral("loud%1.mp3").arg(++number),
                                      tag_blocks::Id3v2(4, fields) +
                                          tone_stream::LayerOneStream(20, {-1, 12}));
        Controller->OpenFile(file);
        EXPECT_EQ(Controller->Player->GetScaleFactor(), scale) << (peak ? peak : "no peak");
    }
}

// A name with a NUL in it never reaches the engine, which would open the name before it.
TEST_F(PlayerControllerTest, ANameWithANulIsRefused)
{
    const QString song = MakeFile(QStringLiteral("sine.mp3"));
    Engine.ClearLog();
    Controller->OpenFiles({song + QChar(0) + QStringLiteral(".txt")});
    EXPECT_EQ(Engine.Log().find("SetInputFilename"), std::string::npos) << Engine.Log();
    EXPECT_TRUE(Controller->CurrentTrack().File.isEmpty());
    ASSERT_EQ(Boxes.Texts().size(), 1);
}

} // namespace

namespace {

// Playlists named to the player (the command line, a second start, the open dialog)
// give their entries, read off the GUI thread; the first plays. Added while something
// plays, they join the queue and leave it playing.
TEST_F(PlayerControllerTest, APlaylistNamedOrAddedGivesItsEntries)
{
    const QStringList files = ThreeFiles();
    const QString list = MakeFile(QStringLiteral("list.m3u8"),
                                  "#EXTM3U\n#EXTINF:61,Band - First\none.mp3\ntwo.mp3\n");
    const QString pls = MakeFile(QStringLiteral("radio.pls"), "[playlist]\nFile1=three.mp3\n");
    Controller->OpenFiles({list});
    ASSERT_TRUE(QTest::qWaitFor([this] { return Controller->Queue.Count() == 2; }));
    EXPECT_EQ(Controller->Queue.Files(), (QStringList{files[0], files[1]}));
    EXPECT_EQ(Controller->CurrentTrack().File, files[0]);
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
    EXPECT_EQ(Controller->Model->Playlist().At(0).Artist, QStringLiteral("Band"));

    Controller->AddFiles({pls});
    ASSERT_TRUE(QTest::qWaitFor([this] { return Controller->Queue.Count() == 3; }));
    EXPECT_EQ(Controller->Queue.Files().last(), files[2]);
    EXPECT_EQ(Controller->CurrentTrack().File, files[0]) << "what plays goes on";

    // Requests keep their order: a file named after a playlist comes after it.
    const QString other = MakeFile(QStringLiteral("other.mp3"));
    Controller->OpenFiles({pls});
    Controller->OpenFiles({other});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Controller->CurrentTrack().File == other; }));
    QTest::qWait(50);
    EXPECT_EQ(Controller->Queue.Files(), QStringList{other});

    // A playlist that names nothing, or cannot be read, changes nothing.
    const QString empty = MakeFile(QStringLiteral("empty.m3u"), "#EXTM3U\n");
    Boxes.Boxes.clear();
    Controller->OpenFiles({empty});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Boxes.Texts().isEmpty(); }));
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("empty.m3u: an empty playlist.")});
    EXPECT_EQ(Controller->Queue.Files(), QStringList{other});
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
}

// A file named to the player that cannot be played is told of, once, by name, and
// leaves what plays playing and the queue as it was: one the file itself shows is bad
// is never handed to the engine; one the engine refuses brings the old file back where
// it was.
TEST_F(PlayerControllerTest, AFileThatCannotPlayLeavesWhatPlaysAndTheQueue)
{
    const QStringList files = ThreeFiles();
    Controller->OpenFiles(files);
    Controller->Next();
    Engine.SetPosition(12000);
    Controller->ShowPosition();
    Boxes.Boxes.clear();
    Engine.ClearLog();
    Controller->OpenFiles({Files.filePath(QStringLiteral("gone.mp3"))});
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("gone.mp3: not found.")});
    EXPECT_EQ(Controller->Queue.Files(), files);
    EXPECT_EQ(Controller->Queue.Index(), 1);
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
    EXPECT_EQ(Engine.Log().find("SetInputFilename"), std::string::npos) << Engine.Log();

    Boxes.Boxes.clear();
    const QString text = MakeFile(QStringLiteral("notes.mp3"));
    Engine.FailNext("MPEG_Open", ERR_Stream);
    Controller->OpenFiles({text});
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("notes.mp3: not MPEG audio.")});
    EXPECT_EQ(Controller->Queue.Files(), files);
    EXPECT_EQ(Controller->Queue.Index(), 1);
    EXPECT_EQ(Controller->CurrentTrack().File, files[1]);
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Playing);
    EXPECT_NE(Engine.Log().find("Seek(12000)"), std::string::npos) << Engine.Log();

    // Paused, it comes back paused.
    Controller->PlayPause();
    ASSERT_EQ(Controller->Playback(), TMediaControl::TPlayback::Paused);
    Engine.FailNext("MPEG_Open", ERR_Stream);
    Controller->OpenFiles({text});
    EXPECT_EQ(Controller->CurrentTrack().File, files[1]);
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Paused);
}

// An entry that could not be played is greyed with its reason in the tooltip; when it
// plays again the reason goes. At the end of the queue a last file that cannot play is
// told of once, with its name, and nothing else.
TEST_F(PlayerControllerTest, AnEntryThatFailedShowsWhy)
{
    const QString good = MakeFile(QStringLiteral("good.mp3"));
    const QString later = Files.filePath(QStringLiteral("later.mp3"));
    Controller->OpenFiles({good, later});
    Boxes.Boxes.clear();
    EndOfFile();
    EXPECT_EQ(Boxes.Texts(), QStringList{QStringLiteral("later.mp3: not found.")});
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Icon, QMessageBox::Warning);
    const TPlaylistEntry failed = Controller->Model->Playlist().At(1);
    EXPECT_FALSE(failed.Available);
    EXPECT_EQ(failed.Problem, QStringLiteral("not found"));
    EXPECT_EQ(Controller->Model->index(1).data(Qt::ToolTipRole).toString(),
              later + QStringLiteral("\n(not found)"));

    MakeFile(QStringLiteral("later.mp3"));
    Controller->Act([this] { Controller->PlayRow(1); });
    EXPECT_TRUE(Controller->Model->Playlist().At(1).Problem.isEmpty());
    EXPECT_TRUE(Controller->Model->Playlist().At(1).Available);
}

} // namespace

namespace {

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The queue lives in its own file, written once its changes have settled (and at the
// end); the settings file holds settings only, and a burst of volume steps writes it
// once, after the last.
TEST_F(PlayerControllerTest, TheQueueHasAFileOfItsOwnAndVolumeStepsWriteOnce)
{
    const QString queueFile = Controller->QueueFileName();
    EXPECT_TRUE(queueFile.endsWith(QStringLiteral("/orvaneplayer/queue.m3u8")));
    const QStringList files = ThreeFiles();
    Controller->OpenFiles(files);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FileBytes(queueFile).contains("three.mp3"); }, 5000));
    const QString settingsFile = Controller->Settings().FileName();
    Controller->SetVolume(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Controller->Settings().Volume() == 50; }, 5000));
    const QByteArray settingsBefore = FileBytes(settingsFile);
    EXPECT_FALSE(settingsBefore.contains("three.mp3")) << "no queue in the settings";
    const QByteArray queueBefore = FileBytes(queueFile);
    for (int step = 0; step < 21; ++step)
        Controller->Actions().VolumeUp->trigger();
    EXPECT_EQ(FileBytes(settingsFile), settingsBefore) << "not yet: the steps settle first";
    EXPECT_EQ(Engine.ScaleFactor(), 32768) << "heard at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Controller->Settings().Volume() == 100; }, 5000));
    EXPECT_EQ(FileBytes(queueFile), queueBefore) << "the queue file is not touched by the volume";

    // At the end of the run the place in the file is kept too.
    Engine.SetPosition(4000);
    Controller->ShowPosition();
    Controller->UnloadEngine();
    const std::optional<TQueueState> kept = ReadQueueFile(queueFile);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Entries.size(), 3);
    EXPECT_EQ(kept->Current, 0);
    EXPECT_EQ(kept->PositionMs, 4000);
}

// A settings file of an older version, with the queue in it (and a stale second copy
// inside its group): read once, moved into the queue file, and taken out of the settings.
// Right after the start the desktop may play, pause and seek the kept queue.
TEST_F(PlayerControllerTest, AnOldQueueInTheSettingsIsMovedIntoItsFile)
{
    const QStringList files = ThreeFiles();
    const QString settingsFile = Controller->Settings().FileName();
    const QString queueFile = Controller->QueueFileName();
    Controller->UnloadEngine();
    Controller.reset();
    QFile::remove(queueFile);
    {
        QSettings old(settingsFile, QSettings::IniFormat);
        old.beginGroup(QStringLiteral("Queue"));
        TPlaylist list;
        for (const QString &file : files)
            list.Append({TPlaylistEntry::ForLocation(file)});
        list.SetCurrent(2);
        list.Save(old, 3000);
        old.beginGroup(QStringLiteral("Queue"));
        list.Save(old);
        old.endGroup();
        old.endGroup();
    }
    ASSERT_TRUE(FileBytes(settingsFile).contains("three.mp3"));
    Controller = Make();
    EXPECT_EQ(Controller->Queue.Files(), files);
    EXPECT_EQ(Controller->Queue.Index(), 2);
    EXPECT_FALSE(FileBytes(settingsFile).contains("three.mp3"));
    EXPECT_FALSE(FileBytes(settingsFile).contains("[Queue]"));
    const std::optional<TQueueState> kept = ReadQueueFile(queueFile);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Entries.size(), 3);
    EXPECT_EQ(kept->PositionMs, 3000);

    EXPECT_TRUE(Controller->CanPlay());
    EXPECT_TRUE(Controller->CanSeek());
    EXPECT_EQ(Controller->Playback(), TMediaControl::TPlayback::Stopped);
    Controller->SeekTo(5000);
    Engine.ClearLog();
    Controller->Play();
    EXPECT_EQ(Controller->CurrentTrack().File, files[2]);
    EXPECT_NE(Engine.Log().find("Seek(5000)"), std::string::npos) << Engine.Log();
}

} // namespace
