#include "player_controller.h"

#include "exception_guard.h"
#include "file_problem.h"
#include "player_settings.h"
#include "track_facts_reader.h"
#include "track_tags.h"

#include "playlist_file.h"
#include "queue_file.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Restores the component's AutoPlay when it goes.
class AutoPlaySuspended {
public:
    explicit AutoPlaySuspended(TTaramil &player) : FPlayer(player), FWas(player.AutoPlay())
    {
        FPlayer.SetAutoPlay(false);
    }
    ~AutoPlaySuspended() { FPlayer.SetAutoPlay(FWas); }
    AutoPlaySuspended(const AutoPlaySuspended &) = delete;
    AutoPlaySuspended &operator=(const AutoPlaySuspended &) = delete;
    bool Was() const { return FWas; }

private:
    TTaramil &FPlayer;
    bool FWas;
};

// The settings groups of the parts that keep their own.
const QString kQueueGroup = QStringLiteral("Queue");
const QString kSoundGroup = QStringLiteral("Sound");

// The loudest the engine is asked for: 16 times unity. ReplayGain lifts a quiet file by
// +24 dB (15.8 times) at most, and by +12 dB where its peak is not known (replay_gain.h);
// this is the last guard, whatever else the level comes from.
constexpr double kMaxLevel = 16.0;

} // namespace

int PlayerController::ScaleFactorForVolume(int percent)
{
    const double share = std::clamp(percent, 0, 100) / 100.0;
    const long factor = std::lround(TTaramil::kUnityScaleFactor * share * share * share);
    return static_cast<int>(std::max(1L, factor));
}

PlayerController::PlayerController(QObject *parent)
    : QObject(parent),
      Model(new TPlaylistModel(this)),
      Queue(*Model),
      FSettings(std::make_unique<TPlayerSettings>()),
      FAnalyser(std::make_unique<TSpectrumAnalyser>())
{
    Player = new TTaramil(this);
    Player->setObjectName(QStringLiteral("Player"));

    FVolume = FSettings->Volume();
    FMuted = FSettings->Muted();
    if (QSettings *store = FSettings->Store()) {
        store->beginGroup(kSoundGroup);
        FReplayGain = LoadReplayGainSettings(*store);
        FEqualizer = LoadEqualizerSettings(*store);
        FUserPresets = LoadUserEqualizerPresets(*store);
        store->endGroup();
    }

    FNoticeTimer = new QTimer(this);
    FNoticeTimer->setSingleShot(true);
    FNoticeTimer->setInterval(kNoticeMs);
    connect(FNoticeTimer, &QTimer::timeout, this, [this] {
        FNotice.clear();
        emit DisplayChanged();
    });

    FSpectrumTimer = new QTimer(this);
    FSpectrumTimer->setInterval(kSpectrumFrameMs);
    connect(FSpectrumTimer, &QTimer::timeout, this, &PlayerController::SpectrumFrame);

    CreateActions();

    FFactsReader = new TTrackFactsReader(this);
    connect(FFactsReader, &TTrackFactsReader::Late, this, &PlayerController::LateTrackFacts);

    Player->OnPosUpdate = [this](int) { Guarded([this] { ShowPosition(); }); };
    Player->OnEndStream = [this] { EndOfStream(); };
    Player->OnTrackChange = [this] { NextFileHeard(); };
    // The poll timer is entered from the event loop: what it throws is shown here too.
    Player->OnTimerError = [this](const TMPEGError &error) { PollError(error); };

    // The queue is kept in a file of its own once a change has settled (a burst of edits
    // writes it once), and at the end of the run.
    FQueueFileName = DefaultQueueFileName();
    FQueueSaveTimer = new QTimer(this);
    FQueueSaveTimer->setSingleShot(true);
    FQueueSaveTimer->setInterval(kSaveSettleMs);
    connect(FQueueSaveTimer, &QTimer::timeout, this, &PlayerController::SaveQueue);
    // The volume and mute likewise: a drag of the slider writes the settings once.
    FSoundSaveTimer = new QTimer(this);
    FSoundSaveTimer->setSingleShot(true);
    FSoundSaveTimer->setInterval(kSaveSettleMs);
    connect(FSoundSaveTimer, &QTimer::timeout, this, &PlayerController::SaveVolume);
    auto keep = [this] {
        if (!FClosing)
            FQueueSaveTimer->start();
        UpdateActions();
        emit DisplayChanged();
    };
    connect(Model, &QAbstractItemModel::rowsInserted, this, keep);
    connect(Model, &QAbstractItemModel::rowsRemoved, this, keep);
    connect(Model, &QAbstractItemModel::rowsMoved, this, keep);
    connect(Model, &QAbstractItemModel::modelReset, this, keep);
    connect(Model, &TPlaylistModel::CurrentChanged, this, keep);
    connect(Model, &TPlaylistModel::RepeatChanged, this, [this, keep] {
        keep();
        emit mediaChanged();
    });
    connect(Model, &TPlaylistModel::ShuffleChanged, this, [this, keep] {
        keep();
        // Automatic ReplayGain follows shuffle (album gain only in album order).
        Guarded([this] { ApplyGain(); });
        emit mediaChanged();
    });
    // Whatever changes what comes next names it to the engine anew, once the change and
    // the commands that come with it are done (a Next opens the new file first).
    auto queueNext = [this] { QueueNextFileSoon(); };
    connect(Model, &QAbstractItemModel::rowsInserted, this, queueNext);
    connect(Model, &QAbstractItemModel::rowsRemoved, this, queueNext);
    connect(Model, &QAbstractItemModel::rowsMoved, this, queueNext);
    connect(Model, &QAbstractItemModel::modelReset, this, queueNext);
    connect(Model, &TPlaylistModel::CurrentChanged, this, queueNext);
    connect(Model, &TPlaylistModel::RepeatChanged, this, queueNext);
    connect(Model, &TPlaylistModel::ShuffleChanged, this, queueNext);
    RestoreQueue();
}

PlayerController::~PlayerController()
{
    // What has not settled yet is kept all the same.
    if (FSoundSaveTimer->isActive())
        SaveVolume();
    if (FQueueSaveTimer->isActive())
        SaveQueue();
}

void PlayerController::SaveVolume()
{
    FSoundSaveTimer->stop();
    if (FSettings->Volume() != FVolume)
        FSettings->SetVolume(FVolume);
    if (FSettings->Muted() != FMuted)
        FSettings->SetMuted(FMuted);
}

void PlayerController::QueueNextFileSoon()
{
    if (FNextFilePending)
        return;
    FNextFilePending = true;
    QTimer::singleShot(0, this, [this] {
        FNextFilePending = false;
        Guarded([this] { QueueNextFile(); });
    });
}

void PlayerController::QueueNextFile()
{
    if (FClosing || !Player->EngineLoaded())
        return;
    const int state = Player->GetPlayState();
    if (state != PS_Playing && state != PS_Paused)
        return;
    // What the queue will go on with at the end of this file: a copy of the queue takes
    // the step (its shuffle draws the same as the queue's own will).
    TPlaylist after = Model->Playlist();
    const int row = after.AdvanceAfterEnd();
    QString next;
    if (row >= 0) {
        const QString location = after.At(row).Location;
        if (!TFileProblem::IsUrl(location) && QFileInfo(location).isFile())
            next = location;
    }
    Player->QueueNext(next);
}

void PlayerController::TakeTrack(const QString &fileName)
{
    // The tags and the gain come from a worker: a file that takes long to read leaves
    // its name shown and its facts follow (LateTrackFacts).
    const std::optional<TTrackFacts> facts =
        FFactsReader->Read(fileName, FTrackSerial + 1, TTrackFactsReader::kWaitMs);
    const TTrackTags tags = facts ? facts->Tags : TTrackTags();
    FTrack = TTrackInfo();
    FTrack.File = QFileInfo(fileName).absoluteFilePath();
    FTrack.Title = tags.Title;
    FTrack.Artist = tags.Artist;
    FTrack.Album = tags.Album;
    FTrack.LengthMs = std::max(Player->GetLength(), 0);
    FTrack.Serial = ++FTrackSerial;
    if (const int row = Queue.Index(); row >= 0 && Model->Playlist().At(row).Location == fileName) {
        TPlaylistEntry entry = Model->Playlist().At(row);
        // A file without tags keeps what its playlist called it.
        if (!tags.IsEmpty()) {
            entry.Title = tags.Title;
            entry.Artist = tags.Artist;
        }
        entry.LengthMs = FTrack.LengthMs;
        entry.Available = true;
        if (!(entry == Model->Playlist().At(row)))
            Model->Update(row, entry);
    }
    emit TrackChanged(FTrack);
    // The file's own gain and rate, before the first frame is decoded.
    FTrackGain = facts ? facts->Gain : TReplayGainInfo();
    int rate = 0;
    try {
        rate = Player->GetFrequency();
    } catch (const TMPEGError &) {
    }
    if (rate > 0 && rate != FSampleRate) {
        FSampleRate = rate;
        emit SampleRateChanged(rate);
    }
}

void PlayerController::NextFileHeard()
{
    const QString heard = Player->InputFilename();
    // The queue moves on as it would have at the end of the file; should it name another
    // file than the engine plays (the queue changed in between), the engine's is current.
    Queue.AdvanceAfterEnd();
    if (Queue.Current() != heard) {
        for (int row = 0; row < Queue.Count(); ++row) {
            if (Model->Playlist().At(row).Location == heard) {
                Model->SetCurrent(row);
                break;
            }
        }
    }
    FPositionMs = 0;
    FPendingSeekMs.reset();
    TakeTrack(heard);
    ApplyGain();
    emit RangeChanged(Player->GetLength());
    ShowPosition();
    emit mediaChanged();
    emit DisplayChanged();
    QueueNextFile();
}

void PlayerController::CreateActions()
{
    auto make = [this](const char *name, const QString &text) {
        auto *action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    FActions.Play = make("Play", QStringLiteral("Play"));
    FActions.Pause = make("Pause", QStringLiteral("Pause"));
    FActions.PlayPause = make("PlayPause", QStringLiteral("Play\tSpace"));
    FActions.Stop = make("Stop", QStringLiteral("Stop"));
    FActions.Next = make("Next", QStringLiteral("Next\tN"));
    FActions.Previous = make("Previous", QStringLiteral("Previous\tB"));
    FActions.Open = make("Open", QStringLiteral("Open...\tCtrl+O"));
    FActions.Add = make("Add", QStringLiteral("Add files...\tCtrl+A"));
    FActions.VolumeUp = make("VolumeUp", QStringLiteral("Volume up\tUp"));
    FActions.VolumeDown = make("VolumeDown", QStringLiteral("Volume down\tDown"));
    FActions.Mute = make("Mute", QStringLiteral("Mute\tM"));
    FActions.Mute->setCheckable(true);
    FActions.RepeatOff = make("RepeatOff", QStringLiteral("Repeat off"));
    FActions.RepeatOne = make("RepeatOne", QStringLiteral("Repeat one"));
    FActions.RepeatAll = make("RepeatAll", QStringLiteral("Repeat all"));
    auto *repeat = new QActionGroup(this);
    for (QAction *action : {FActions.RepeatOff, FActions.RepeatOne, FActions.RepeatAll}) {
        action->setCheckable(true);
        repeat->addAction(action);
    }
    FActions.Shuffle = make("Shuffle", QStringLiteral("Shuffle\tS"));
    FActions.Shuffle->setCheckable(true);
    FActions.ShowPlaylist = make("ShowPlaylist", QStringLiteral("Playlist\tCtrl+P"));
    FActions.ShowPlaylist->setCheckable(true);
    FActions.ShowEqualizer = make("ShowEqualizer", QStringLiteral("Equalizer\tCtrl+E"));
    FActions.ShowEqualizer->setCheckable(true);
    FActions.Quit = make("Close", QStringLiteral("Close\tCtrl+Q"));
    FActions.ReplayGainOff = make("ReplayGainOff", QStringLiteral("Off"));
    FActions.ReplayGainTrack = make("ReplayGainTrack", QStringLiteral("Track gain"));
    FActions.ReplayGainAlbum = make("ReplayGainAlbum", QStringLiteral("Album gain"));
    FActions.ReplayGainAuto = make("ReplayGainAuto", QStringLiteral("Automatic"));
    auto *gain = new QActionGroup(this);
    for (QAction *action : {FActions.ReplayGainOff, FActions.ReplayGainTrack,
                            FActions.ReplayGainAlbum, FActions.ReplayGainAuto}) {
        action->setCheckable(true);
        gain->addAction(action);
    }

    // Preamp and default gain in steps of 3 dB: the range a user of ReplayGain reaches for.
    auto *preamp = new QActionGroup(this);
    for (const int db : {-6, -3, 0, 3, 6, 9, 12}) {
        QAction *action = make("ReplayGainPreamp", QStringLiteral("Preamp %1%2 dB")
                                                       .arg(db > 0 ? QStringLiteral("+") : QString())
                                                       .arg(db));
        action->setCheckable(true);
        action->setData(db);
        preamp->addAction(action);
        FActions.ReplayGainPreamp.append(action);
        connect(action, &QAction::triggered, this, [this, db] {
            TReplayGainSettings settings = FReplayGain;
            settings.PreampDb = db;
            SetReplayGain(settings);
        });
    }
    auto *fallback = new QActionGroup(this);
    for (const int db : {0, -3, -6, -9, -12}) {
        QAction *action = make("ReplayGainDefault",
                               QStringLiteral("Without gain: %1 dB").arg(db));
        action->setCheckable(true);
        action->setData(db);
        fallback->addAction(action);
        FActions.ReplayGainDefault.append(action);
        connect(action, &QAction::triggered, this, [this, db] {
            TReplayGainSettings settings = FReplayGain;
            settings.DefaultGainDb = db;
            SetReplayGain(settings);
        });
    }
    FActions.ReplayGainPreventClipping =
        make("ReplayGainPreventClipping", QStringLiteral("Prevent clipping"));
    FActions.ReplayGainPreventClipping->setCheckable(true);
    connect(FActions.ReplayGainPreventClipping, &QAction::triggered, this, [this](bool on) {
        TReplayGainSettings settings = FReplayGain;
        settings.PreventClipping = on;
        SetReplayGain(settings);
    });

    connect(FActions.Play, &QAction::triggered, this, [this] { Play(); });
    connect(FActions.Pause, &QAction::triggered, this, [this] { Act([this] { PauseButton(); }); });
    connect(FActions.PlayPause, &QAction::triggered, this, [this] { PlayPause(); });
    connect(FActions.Stop, &QAction::triggered, this, [this] { Stop(); });
    connect(FActions.Next, &QAction::triggered, this, [this] { Next(); });
    connect(FActions.Previous, &QAction::triggered, this, [this] { Previous(); });
    connect(FActions.VolumeUp, &QAction::triggered, this, [this] {
        Act([this] { ChangeVolume(FVolume + kVolumeStep, true); });
    });
    connect(FActions.VolumeDown, &QAction::triggered, this, [this] {
        Act([this] { ChangeVolume(FVolume - kVolumeStep, true); });
    });
    connect(FActions.Mute, &QAction::triggered, this, [this](bool on) { SetMuted(on); });
    connect(FActions.RepeatOff, &QAction::triggered, this, [this] { SetLoop(TLoop::None); });
    connect(FActions.RepeatOne, &QAction::triggered, this, [this] { SetLoop(TLoop::Track); });
    connect(FActions.RepeatAll, &QAction::triggered, this, [this] { SetLoop(TLoop::Playlist); });
    connect(FActions.Shuffle, &QAction::triggered, this, [this](bool on) { SetShuffle(on); });
    auto gainMode = [this](TReplayGainMode mode) {
        return [this, mode] {
            TReplayGainSettings settings = FReplayGain;
            settings.Mode = mode;
            SetReplayGain(settings);
        };
    };
    connect(FActions.ReplayGainOff, &QAction::triggered, this, gainMode(TReplayGainMode::Off));
    connect(FActions.ReplayGainTrack, &QAction::triggered, this, gainMode(TReplayGainMode::Track));
    connect(FActions.ReplayGainAlbum, &QAction::triggered, this, gainMode(TReplayGainMode::Album));
    connect(FActions.ReplayGainAuto, &QAction::triggered, this, gainMode(TReplayGainMode::Auto));
    UpdateActions();
}

void PlayerController::UpdateActions()
{
    const bool fileOpen = !FTrack.File.isEmpty();
    FActions.PlayPause->setText(FPlayback == TPlayback::Playing ? QStringLiteral("Pause\tSpace")
                                                                : QStringLiteral("Play\tSpace"));
    FActions.PlayPause->setEnabled(fileOpen || !Queue.IsEmpty());
    FActions.Play->setEnabled(fileOpen || !Queue.IsEmpty());
    FActions.Pause->setEnabled(FPlayback != TPlayback::Stopped);
    FActions.Stop->setEnabled(FPlayback != TPlayback::Stopped);
    FActions.Next->setEnabled(CanGoNext());
    FActions.Previous->setEnabled(CanGoPrevious());
    FActions.Mute->setChecked(FMuted);
    const TRepeatMode repeat = Model->Playlist().Repeat();
    FActions.RepeatOff->setChecked(repeat == TRepeatMode::Off);
    FActions.RepeatOne->setChecked(repeat == TRepeatMode::One);
    FActions.RepeatAll->setChecked(repeat == TRepeatMode::All);
    FActions.Shuffle->setChecked(Model->Playlist().Shuffle());
    FActions.ReplayGainOff->setChecked(FReplayGain.Mode == TReplayGainMode::Off);
    FActions.ReplayGainTrack->setChecked(FReplayGain.Mode == TReplayGainMode::Track);
    FActions.ReplayGainAlbum->setChecked(FReplayGain.Mode == TReplayGainMode::Album);
    FActions.ReplayGainAuto->setChecked(FReplayGain.Mode == TReplayGainMode::Auto);
    // A value kept from elsewhere (an edited file) that no step matches checks none.
    for (QAction *action : FActions.ReplayGainPreamp)
        action->setChecked(std::abs(action->data().toInt() - FReplayGain.PreampDb) < 0.05);
    for (QAction *action : FActions.ReplayGainDefault)
        action->setChecked(std::abs(action->data().toInt() - FReplayGain.DefaultGainDb) < 0.05);
    FActions.ReplayGainPreventClipping->setChecked(FReplayGain.PreventClipping);
}

// ------------------------------------------------------------------ engine and queue

void PlayerController::LoadEngine()
{
    Player->LoadEngine();
    // A short device queue: volume, mute, the equaliser and seeks act on the next frame
    // decoded, and are heard after what the queue holds ahead of it (4 blocks of 23 ms
    // at 44.1 kHz, plus the device's own buffer of one block). The engine's default
    // queue holds over a second. With less in hand, the playback thread asks to run
    // ahead of ordinary work (where the system allows it), so that a busy machine does
    // not leave the device without sound.
    try {
        Player->EntryPoints().MPEG_SetAudioBuffersize(kDeviceBlockBytes);
        Player->EntryPoints().MPEG_SetAudioBuffers(kDeviceBlocks);
        Player->EntryPoints().MPEG_SetPlayPriority(kPlayPriority);
        Player->CheckEngineError();
    } catch (const TMPEGError &) {
    }
    FSentGain.reset();
    ApplyGain();
    // The engine takes the hook only while no file is open, so it is set once here; the
    // blocks are looked at only while a spectrum shows. Without it the player plays on.
    try {
        Player->SetBlockPlayedHook(true);
    } catch (const TMPEGError &) {
    }
}

void PlayerController::UnloadEngine()
{
    FClosing = true;
    SaveQueue();
    SaveVolume();
    FSpectrumTimer->stop();
    Player->UnloadEngine();
}

void PlayerController::SaveQueue()
{
    FQueueSaveTimer->stop();
    if (FQueueFileName.isEmpty())
        return;
    TQueueState state;
    const TPlaylist &list = Model->Playlist();
    state.Entries = list.Entries();
    state.Current = list.Current();
    state.PositionMs = FTrack.File.isEmpty() ? (FRestoredStartMs ? *FRestoredStartMs : 0) : FPositionMs;
    state.Repeat = list.Repeat();
    state.Shuffle = list.Shuffle();
    const QString problem = WriteQueueFile(FQueueFileName, state);
    if (!problem.isEmpty())
        std::fprintf(stderr, "orvaneplayer: %s\n", qPrintable(problem));
}

void PlayerController::RestoreQueue()
{
    if (!Queue.IsEmpty())
        return;
    std::optional<TQueueState> kept = ReadQueueFile(FQueueFileName);
    // Older versions kept the queue in the settings (and, by mistake, a second copy in
    // a group of the same name inside it): read once when there is no queue file, then
    // moved into one, and taken out of the settings either way.
    if (QSettings *store = FSettings->Store(); store && store->childGroups().contains(kQueueGroup)) {
        if (!kept) {
            TPlaylist old;
            store->beginGroup(kQueueGroup);
            const qint64 position = old.Restore(*store);
            store->endGroup();
            TQueueState state;
            state.Entries = old.Entries();
            state.Current = old.Current();
            state.PositionMs = position;
            state.Repeat = old.Repeat();
            state.Shuffle = old.Shuffle();
            const QString problem = WriteQueueFile(FQueueFileName, state);
            if (!problem.isEmpty())
                std::fprintf(stderr, "orvaneplayer: %s\n", qPrintable(problem));
            kept = state;
        }
        store->remove(kQueueGroup);
        store->sync();
    }
    if (!kept)
        return;
    Model->Restore(kept->Entries, kept->Current, kept->Repeat, kept->Shuffle);
    FQueueSaveTimer->stop(); // what was just read needs no writing
    FQueueRestored = !Queue.IsEmpty();
    if (kept->PositionMs > 0 && Queue.Index() >= 0)
        FRestoredStartMs = static_cast<int>(std::min<qint64>(kept->PositionMs, INT_MAX));
    UpdateActions();
    emit DisplayChanged();
}

void PlayerController::Act(const std::function<void()> &action)
{
    // Something new happened: an error the poll met before may be news again.
    FPollErrorsShown.clear();
    Guarded(action);
    RefreshPlayback();
    emit mediaChanged();
}

void PlayerController::RefreshPlayback()
{
    int state = PS_None;
    if (Player->EngineLoaded())
        Guarded([this, &state] { state = Player->GetPlayState(); });
    FPlayback = state == PS_Playing  ? TPlayback::Playing
                : state == PS_Paused ? TPlayback::Paused
                                     : TPlayback::Stopped;
    FPausedFlag = state == PS_Paused;
    QueueNextFileSoon();
    UpdateActions();
    UpdateSpectrumTimer();
    emit DisplayChanged();
}

void PlayerController::PollError(const TMPEGError &error)
{
    // The poll asks every 50 ms: an engine that fails the same way each time would
    // otherwise bring the same box back as soon as it is closed.
    const QString text = QString::fromUtf8(error.what());
    if (FPollErrorsShown.contains(text))
        return;
    FPollErrorsShown.insert(text);
    ShowException(error);
}

void PlayerController::EndOfStream()
{
    FPausedFlag = false;
    FPositionMs = 0;
    emit PositionShown(0, FTrack.LengthMs);
    // The next file follows at once, from within the tick that saw the end: every
    // millisecond here is silence. Nobody is told of the stop in between, so the desktop
    // sees the player go on playing across the change.
    if (!FClosing && Queue.AdvanceAfterEnd()) {
        Act([this] { OpenPlayable(); });
        return;
    }
    RefreshPlayback();
    emit mediaChanged();
}

void PlayerController::OpenFile(const QString &fileName)
{
    FRestoredStartMs.reset();
    Queue.SetFiles({fileName});
    OpenCurrent();
}

void PlayerController::AddFiles(const QStringList &files)
{
    RequestOpen(files, false);
}

PlayerController::TExpandedFiles PlayerController::ExpandFiles(const QStringList &files)
{
    TExpandedFiles expanded;
    for (const QString &file : files) {
        const TFileProblem::TKind kind = TFileProblem::Find(file);
        if (kind == TFileProblem::Playlist) {
            const TPlaylistReadResult read = ReadPlaylistFile(file);
            if (!read.Ok())
                expanded.Problems.append(read.Error);
            else if (read.Entries.isEmpty())
                expanded.Problems.append(
                    QStringLiteral("%1: an empty playlist").arg(TFileProblem::ShownName(file)));
            else
                expanded.Entries.append(read.Entries);
        } else {
            if (kind != TFileProblem::None || file.contains(QChar(0)))
                expanded.Bad.append(TFileProblem::Text(
                    file, kind == TFileProblem::None ? TFileProblem::NotFound : kind, QString()));
            expanded.Entries.append(TPlaylistEntry::ForLocation(file));
        }
    }
    return expanded;
}

void PlayerController::RequestOpen(const QStringList &files, bool replace)
{
    if (files.isEmpty())
        return;
    FOpenRequests.append({files, replace});
    NextOpenRequest();
}

void PlayerController::NextOpenRequest()
{
    while (!FExpanding && !FOpenRequests.isEmpty()) {
        const TOpenRequest request = FOpenRequests.takeFirst();
        // Only a playlist is read; the rest is known from stat() (and the first bytes of
        // a regular file, read without blocking), which the GUI thread may do.
        const bool reads = std::any_of(request.Files.begin(), request.Files.end(), [](const QString &file) {
            return IsPlaylistFile(file) || TFileProblem::Find(file) == TFileProblem::Playlist;
        });
        if (!reads) {
            Act([this, &request] { ApplyOpenRequest(ExpandFiles(request.Files), request.Replace); });
            continue;
        }
        FExpanding = true;
        auto *watcher = new QFutureWatcher<TExpandedFiles>(this);
        connect(watcher, &QFutureWatcher<TExpandedFiles>::finished, this,
                [this, watcher, replace = request.Replace] {
                    const TExpandedFiles expanded = watcher->result();
                    watcher->deleteLater();
                    FExpanding = false;
                    if (!FClosing)
                        Act([this, &expanded, replace] { ApplyOpenRequest(expanded, replace); });
                    NextOpenRequest();
                });
        watcher->setFuture(QtConcurrent::run([files = request.Files] { return ExpandFiles(files); }));
    }
}

void PlayerController::ApplyOpenRequest(const TExpandedFiles &expanded, bool replace)
{
    for (const QString &problem : expanded.Problems)
        ReportFileProblem(problem);
    if (expanded.AllBad()) {
        for (const QString &problem : expanded.Bad)
            ReportFileProblem(problem);
        return; // nothing to play: the queue and what plays stay as they were
    }
    if (expanded.Entries.isEmpty())
        return;
    if (!replace) {
        const bool idle = FPlayback == TPlayback::Stopped && Queue.IsEmpty();
        const int first = Model->rowCount();
        Model->Append(expanded.Entries);
        if (Model->Playlist().Current() < 0)
            Model->SetCurrent(first);
        if (idle || FTrack.File.isEmpty()) {
            Model->SetCurrent(first);
            FRestoredStartMs.reset();
            OpenPlayable();
        }
        return;
    }
    // What plays now, to come back to when none of the new files opens.
    const QList<TPlaylistEntry> oldEntries = Model->Playlist().Entries();
    const int oldRow = Queue.Index();
    const bool oldOpened = !FTrack.File.isEmpty();
    const TPlayback oldPlayback = FPlayback;
    const qint64 oldPositionMs = FPositionMs;
    const bool oldRestored = FQueueRestored;

    FRestoredStartMs.reset();
    Model->Clear();
    Model->Append(expanded.Entries);
    Model->SetCurrent(0);
    OpenPlayable();
    if (!FTrack.File.isEmpty() || oldEntries.isEmpty())
        return;
    // Nothing of it opened (each file was told of): the old queue comes back, and its
    // file where it was, as it was (playing, paused or stopped).
    Model->Clear();
    Model->Append(oldEntries);
    Model->SetCurrent(oldRow);
    FQueueRestored = oldRestored;
    if (!oldOpened || oldRow < 0)
        return;
    const bool autoPlay = Player->AutoPlay();
    Player->SetAutoPlay(oldPlayback != TPlayback::Stopped);
    if (oldPlayback != TPlayback::Stopped && oldPositionMs > 0)
        FRestoredStartMs = static_cast<int>(std::min<qint64>(oldPositionMs, INT_MAX));
    try {
        OpenCurrent();
    } catch (...) {
        Player->SetAutoPlay(autoPlay);
        throw;
    }
    Player->SetAutoPlay(autoPlay);
    if (oldPlayback == TPlayback::Paused && Player->GetPlayState() == PS_Playing)
        PauseButton();
}

void PlayerController::MarkAttempt(int row, bool opened)
{
    if (row < 0 || row >= Model->rowCount())
        return;
    TPlaylistEntry entry = Model->Playlist().At(row);
    if (opened) {
        entry.Problem.clear();
    } else {
        const TFileProblem::TKind kind = TFileProblem::IsUrl(entry.Location)
                                             ? TFileProblem::Url
                                             : TFileProblem::AfterRefusal(entry.Location, ERR_Stream);
        entry.Problem = TFileProblem::Reason(kind);
        entry.Available = false;
    }
    if (!(entry == Model->Playlist().At(row)))
        Model->Update(row, entry);
}

void PlayerController::PlayRow(int row)
{
    if (row < 0 || row >= Queue.Count())
        return;
    FRestoredStartMs.reset();
    Model->SetCurrent(row);
    OpenPlayable();
}

void PlayerController::PlayRowIfStopped(int row)
{
    if (FPlayback == TPlayback::Stopped)
        PlayRow(row);
}

bool PlayerController::OpenCurrent()
{
    FQueueRestored = false;
    const QString fileName = Queue.Current();
    FTrack = TTrackInfo();
    FTrackGain = TReplayGainInfo();
    emit TrackChanged(FTrack);
    emit PositionShown(-1, 0);
    FPausedFlag = false;
    FPendingSeekMs.reset();
    FPlayback = TPlayback::Stopped;
    // The name shows before the engine is asked, also when that fails.
    emit DisplayChanged();
    if (Player->GetPlayState() > PS_Ready)
        Player->Close();
    SetPollInterval(kPollMs);
    if (TFileProblem::IsUrl(fileName)) {
        // Never handed to the engine, which would take it for a local path.
        ReportFileProblem(TFileProblem::Text(fileName, TFileProblem::Url, QString()));
        return false;
    }
    if (fileName.contains(QChar(0))) {
        // The engine would be given the name up to the NUL: another file.
        ReportFileProblem(TFileProblem::Text(fileName, TFileProblem::NotFound, QString()));
        return false;
    }
    Player->SetInputFilename(fileName);
    {
        // The component would start playback itself (AutoPlay); here that is a step of
        // its own, so that a file that cannot be opened is told apart from one that
        // cannot start.
        AutoPlaySuspended autoPlay(*Player);
        try {
            Player->Open();
        } catch (const TMPEGError &error) {
            // The engine keeps a file it could not read open without a stream, and would
            // play it: every poll would then fail the same way. Closed at once, Play has
            // nothing to start.
            try {
                if (Player->GetPlayState() > PS_Ready)
                    Player->Close();
            } catch (const TMPEGError &) {
            }
            const TFileProblem::TKind kind = TFileProblem::AfterRefusal(fileName, error.ErrorCode());
            // Anything else (no engine, an engine in trouble) is not this file's fault.
            if (kind == TFileProblem::None && error.ErrorCode() != ERR_Stream)
                throw;
            ReportFileProblem(
                TFileProblem::Text(fileName, kind, QString::fromUtf8(error.what())));
            return false;
        }
        TakeTrack(fileName);
        // A newly opened file may start from the engine's own equaliser values.
        FSentGain.reset();
        ApplyGain();
        if (autoPlay.Was()) {
            StartPlayback();
            if (FRestoredStartMs) {
                const int start = *FRestoredStartMs;
                FRestoredStartMs.reset();
                if (start < FTrack.LengthMs)
                    Player->Seek(start);
            }
        }
    }
    emit RangeChanged(Player->GetLength());
    ShowPosition();
    return true;
}

void PlayerController::LateTrackFacts(int serial, const TTrackFacts &facts)
{
    // Facts of a file that is no longer the open one are of no use.
    if (serial != FTrack.Serial || FTrack.File.isEmpty())
        return;
    FTrack.Title = facts.Tags.Title;
    FTrack.Artist = facts.Tags.Artist;
    FTrack.Album = facts.Tags.Album;
    if (const int row = Queue.Index();
        row >= 0 && QFileInfo(Queue.Current()).absoluteFilePath() == FTrack.File) {
        TPlaylistEntry entry = Model->Playlist().At(row);
        if (!facts.Tags.IsEmpty()) {
            entry.Title = facts.Tags.Title;
            entry.Artist = facts.Tags.Artist;
        }
        if (!(entry == Model->Playlist().At(row)))
            Model->Update(row, entry);
    }
    emit TrackChanged(FTrack);
    emit DisplayChanged();
    if (!(facts.Gain == FTrackGain)) {
        FTrackGain = facts.Gain;
        Guarded([this] { ApplyGain(); });
    }
    emit mediaChanged();
}

void PlayerController::OpenPlayable()
{
    // A file that cannot be played is reported and passed over: the queue goes on. Each
    // file is tried once, also when the queue wraps round.
    int tries = Queue.Count();
    for (;;) {
        const int row = Queue.Index();
        const bool opened = OpenCurrent();
        MarkAttempt(row, opened);
        if (opened || FClosing || --tries <= 0 || !Queue.Next())
            break;
    }
}

void PlayerController::ReportFileProblem(const QString &text)
{
    FNotice = text;
    FNoticeTimer->start();
    emit DisplayChanged();
    ShowNotice(text);
}

QString PlayerController::DisplayText(const QString &placeholder) const
{
    if (!FNotice.isEmpty())
        return QStringLiteral("\u26A0 ") + FNotice;
    if (Queue.IsEmpty())
        return placeholder;
    QString name;
    if (!FTrack.Artist.isEmpty() && !FTrack.Title.isEmpty())
        name = FTrack.Artist + QStringLiteral(" \u2013 ") + FTrack.Title;
    else if (!FTrack.Title.isEmpty())
        name = FTrack.Title;
    else
        name = TFileProblem::ShownName(FTrack.File.isEmpty() ? Queue.Current() : FTrack.File);
    const QString mark = FPlayback == TPlayback::Playing  ? QStringLiteral("\u25B6")
                         : FPlayback == TPlayback::Paused ? QStringLiteral("\u2016")
                                                          : QStringLiteral("\u25A0");
    // No place while the playing entry has been taken out of the queue.
    const QString place = Queue.Count() > 1 && Queue.Index() >= 0
                              ? QStringLiteral("%1/%2 ").arg(Queue.Index() + 1).arg(Queue.Count())
                              : QString();
    return mark + QLatin1Char(' ') + place + name;
}

void PlayerController::StartPlayback()
{
    try {
        Player->Play();
    } catch (const TMPEGError &) {
        // The component leaves its poll running after a refused start; with nothing
        // playing it would have nothing to report.
        bool playing = false;
        try {
            playing = Player->GetPlayState() >= PS_Playing;
        } catch (const TMPEGError &) {
        }
        if (!playing)
            Player->PollTimer()->stop();
        throw;
    }
}

void PlayerController::PlayButton()
{
    // Play goes on with a paused file, as it does everywhere else.
    const int state = Player->GetPlayState();
    if (state == PS_Paused) {
        ResumePlayback();
        return;
    }
    // A queue kept from the last run: its current file opens and plays. (A file that
    // could not be opened is not tried again here; it was reported.)
    if (state == PS_Ready && FQueueRestored && !Queue.IsEmpty()) {
        FQueueRestored = false;
        OpenPlayable();
        return;
    }
    if (state != PS_Opened)
        return;
    FPausedFlag = false;
    StartPlayback();
    emit RangeChanged(Player->GetLength());
    ShowPosition();
}

void PlayerController::StopButton()
{
    if (Player->GetPlayState() > PS_Opened) {
        Player->Stop();
        FPausedFlag = false;
        FPendingSeekMs.reset();
        // Play starts again from the beginning: that is where the file now stands.
        FPositionMs = 0;
        emit PositionShown(0, FTrack.LengthMs);
    }
}

void PlayerController::PauseButton()
{
    // One button for both: it resumes a paused file and pauses a playing one.
    // PausedFlag follows the engine, so after a stop or an end the button pauses again.
    if (FPausedFlag) {
        ResumePlayback();
    } else {
        Player->Pause();
        FPausedFlag = Player->GetPlayState() == PS_Paused;
    }
}

void PlayerController::ResumePlayback()
{
    Player->Resume();
    FPausedFlag = false;
    if (FPendingSeekMs) {
        const int target = *FPendingSeekMs;
        FPendingSeekMs.reset();
        Player->Seek(target);
        ShowPosition();
    }
}

void PlayerController::SeekToMs(qint64 positionMs)
{
    // A paused file seeks too; a stopped one has nowhere to go from, but for the file of
    // a queue kept from the last run, which then starts there.
    const int state = Player->GetPlayState();
    if (state != PS_Playing && state != PS_Paused) {
        if (FQueueRestored && FTrack.File.isEmpty())
            FRestoredStartMs = static_cast<int>(std::clamp<qint64>(positionMs, 0, INT_MAX));
        return;
    }
    qint64 target = std::clamp<qint64>(positionMs, 0, INT_MAX);
    if (FTrack.LengthMs > 0)
        target = std::min(target, FTrack.LengthMs);
    if (state == PS_Paused) {
        // The engine moves a playing file only: a paused one is moved as it resumes, so
        // that a seek makes no sound. Until then the windows show the new place.
        FPendingSeekMs = static_cast<int>(target);
    } else {
        Player->Seek(static_cast<int>(target));
    }
    ShowPosition();
    emit seeked(FPositionMs);
}

void PlayerController::SeekBy(qint64 deltaMs)
{
    const int state = Player->GetPlayState();
    if (state != PS_Playing && state != PS_Paused)
        return;
    const qint64 from = FPendingSeekMs ? *FPendingSeekMs : Player->GetPosition();
    qint64 target = std::max<qint64>(from + deltaMs, 0);
    if (FTrack.LengthMs > 0)
        target = std::min(target, FTrack.LengthMs);
    SeekToMs(target);
}

void PlayerController::ShowPosition()
{
    const int position = FPendingSeekMs ? *FPendingSeekMs : Player->GetPosition();
    FPositionMs = std::max(position, 0);
    // The position counts decoded audio: once it has reached the end, the sound device
    // plays out its last blocks and the end of the stream follows. Looked for more often
    // then, the next file of the queue starts sooner after the last sound.
    const bool draining = FTrack.LengthMs > 0 && FPositionMs + kDrainPollLeadMs >= FTrack.LengthMs;
    SetPollInterval(draining ? kDrainPollMs : kPollMs);
    emit PositionShown(FPositionMs, FTrack.LengthMs);
}

void PlayerController::SetPollInterval(int ms)
{
    // A running timer given a new period starts over: only a real change is made.
    if (Player->PollTimer()->interval() != ms)
        Player->PollTimer()->setInterval(ms);
}

// ------------------------------------------------------------------ volume and gain

void PlayerController::ChangeVolume(int percent, bool shown)
{
    FVolume = std::clamp(percent, 0, 100);
    // Moving the volume is meant to be heard, at once; the settings file follows when
    // the steps settle.
    FMuted = false;
    ApplyGain();
    FSoundSaveTimer->start();
    UpdateActions();
    emit VolumeChanged(FVolume, FMuted, shown);
}

void PlayerController::SetMuted(bool muted)
{
    Act([this, muted] {
        FMuted = muted;
        ApplyGain();
        FSoundSaveTimer->start();
        UpdateActions();
        emit VolumeChanged(FVolume, FMuted, true);
    });
}

void PlayerController::SetReplayGain(const TReplayGainSettings &settings)
{
    FReplayGain = settings;
    if (QSettings *store = FSettings->Store()) {
        store->beginGroup(kSoundGroup);
        SaveReplayGainSettings(*store, settings);
        store->endGroup();
    }
    UpdateActions();
    Act([this] { ApplyGain(); });
}

void PlayerController::SetEqualizer(const TEqualizerSettings &settings)
{
    FEqualizer = settings;
    if (QSettings *store = FSettings->Store()) {
        store->beginGroup(kSoundGroup);
        SaveEqualizerSettings(*store, settings);
        store->endGroup();
    }
    Act([this] { ApplyGain(); });
    emit EqualizerChanged(FEqualizer);
}

void PlayerController::SetUserEqualizerPresets(const QList<TEqualizerPreset> &presets)
{
    FUserPresets = presets;
    if (QSettings *store = FSettings->Store()) {
        store->beginGroup(kSoundGroup);
        SaveUserEqualizerPresets(*store, presets);
        store->endGroup();
    }
}

PlayerController::TEngineGain PlayerController::EngineGain() const
{
    const double share = std::clamp(FVolume, 0, 100) / 100.0;
    const double level = std::min(
        share * share * share * ReplayGainFactor(FTrackGain, FReplayGain, Shuffle()), kMaxLevel);
    TEngineGain gain;
    if (FEqualizer.On) {
        const TEngineEqualizer mapped = MapToEngine(FEqualizer, FSampleRate, level);
        gain.EqualizerOn = true;
        gain.EqualizerValues = mapped.Values;
        gain.ScaleFactor = mapped.ScaleFactor;
    } else {
        // The engine's own equaliser stays off: the scale factor alone carries the level.
        gain.ScaleFactor = static_cast<int>(
            std::max(1L, std::lround(TTaramil::kUnityScaleFactor * level)));
    }
    if (FMuted)
        gain.ScaleFactor = 1; // the engine's smallest: below the output's last bit
    return gain;
}

void PlayerController::ApplyGain()
{
    if (!Player->EngineLoaded())
        return;
    const TEngineGain gain = EngineGain();
    // The subband gains act at once, the scale factor from the next frame: the gains go
    // first when they cut, so that a change never leaves a louder frame between.
    if (gain.EqualizerOn) {
        for (int k = 0; k < kEngineSubbandCount; ++k) {
            if (!FSentGain || !FSentGain->EqualizerOn ||
                FSentGain->EqualizerValues[k] != gain.EqualizerValues[k])
                Player->SetEqualizerValue(k + 1, gain.EqualizerValues[k]);
        }
    }
    if (!FSentGain || FSentGain->EqualizerOn != gain.EqualizerOn) {
        // Off at the start is the engine's own state: nothing to say then.
        if (FSentGain || gain.EqualizerOn)
            Player->SetEqualizer(gain.EqualizerOn);
    }
    Player->SetScaleFactor(gain.ScaleFactor);
    FSentGain = gain;
}

// ------------------------------------------------------------------ spectrum

void PlayerController::SetSpectrumShown(bool shown)
{
    FSpectrumShown = shown;
    UpdateSpectrumTimer();
}

bool PlayerController::SpectrumRunning() const
{
    return FSpectrumTimer->isActive();
}

void PlayerController::UpdateSpectrumTimer()
{
    // While playing the bars follow the sound; paused or stopped they fall to rest and
    // the timer stops.
    const bool wanted = FSpectrumShown && !FClosing &&
                        (FPlayback == TPlayback::Playing || !FSpectrumIdle);
    if (wanted && !FSpectrumTimer->isActive()) {
        // What was played before this look is no news.
        int rate = 0;
        TTaramil::PlayedBlocks().Take(&rate);
        FSpectrumTimer->start();
    } else if (!wanted && FSpectrumTimer->isActive()) {
        FSpectrumTimer->stop();
    }
}

void PlayerController::SpectrumFrame()
{
    int rate = 0;
    const QByteArray played = TTaramil::PlayedBlocks().Take(&rate);
    if (FPlayback == TPlayback::Playing && !played.isEmpty()) {
        FAnalyser->Feed(played.constData(), static_cast<int>(played.size()), rate);
        FSpectrumIdle = false;
    } else {
        FAnalyser->Fall(kSpectrumFrameMs / 1000.0);
        const auto &bars = FAnalyser->Bars();
        const auto &peaks = FAnalyser->Peaks();
        FSpectrumIdle = std::all_of(bars.begin(), bars.end(), [](float h) { return h <= 0; }) &&
                        std::all_of(peaks.begin(), peaks.end(), [](float h) { return h <= 0; });
    }
    emit SpectrumChanged(FAnalyser->Bars(), FAnalyser->Peaks());
    if (FSpectrumIdle)
        UpdateSpectrumTimer();
}

// ------------------------------------------------------------------ media control

TMediaControl::TLoop PlayerController::Loop() const
{
    switch (Model->Playlist().Repeat()) {
    case TRepeatMode::One:
        return TLoop::Track;
    case TRepeatMode::All:
        return TLoop::Playlist;
    default:
        return TLoop::None;
    }
}

void PlayerController::SetLoop(TLoop loop)
{
    Model->SetRepeat(loop == TLoop::Track      ? TRepeatMode::One
                     : loop == TLoop::Playlist ? TRepeatMode::All
                                               : TRepeatMode::Off);
    UpdateActions();
}

void PlayerController::SetShuffle(bool on)
{
    Model->SetShuffle(on);
    UpdateActions();
}

void PlayerController::PlayPause()
{
    Act([this] {
        switch (Player->GetPlayState()) {
        case PS_Ready:
        case PS_Opened:
            PlayButton();
            break;
        case PS_Playing:
        case PS_Paused:
            PauseButton();
            break;
        default:
            break;
        }
    });
}

void PlayerController::Play()
{
    Act([this] {
        if (Player->GetPlayState() == PS_Paused)
            PauseButton();
        else
            PlayButton();
    });
}

void PlayerController::Pause()
{
    Act([this] {
        if (Player->GetPlayState() == PS_Playing)
            PauseButton();
    });
}

void PlayerController::Stop()
{
    Act([this] { StopButton(); });
}

void PlayerController::Next()
{
    Act([this] {
        FRestoredStartMs.reset();
        if (Queue.Next())
            OpenPlayable();
    });
}

void PlayerController::Previous()
{
    Act([this] {
        FRestoredStartMs.reset();
        if (Queue.Previous())
            OpenCurrent();
    });
}

void PlayerController::SeekTo(qint64 positionMs)
{
    Act([this, positionMs] { SeekToMs(positionMs); });
}

void PlayerController::SetVolume(int percent)
{
    Act([this, percent] { ChangeVolume(percent, true); });
}

void PlayerController::OpenFiles(const QStringList &files)
{
    RequestOpen(files, true);
}
