#include "main_form.h"

#include "about_form.h"
#include "exception_guard.h"
#include "file_problem.h"
#include "player_settings.h"
#include "track_tags.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

TMainForm *MainForm = nullptr;
bool PausedFlag = false;
bool Expanded = true;

const char *const TMainForm::kCaption = "Orvane Player 1.0";
const char *const TMainForm::kOpenFilter =
    "Mpeg layers 1-2-3 File(s)|*.mpeg; *.mp2; *.mp3|All files|*.*";

namespace {

// The slider's tick marks: a dim red that shows on black without competing with the
// ruler.
const QColor kTickColour(0x8c, 0x1c, 0x1c);

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

// The local files among dropped items, in their order.
QStringList DroppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files.append(url.toLocalFile());
    }
    return files;
}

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

} // namespace

int TMainForm::ScaleFactorForVolume(int percent)
{
    const double share = std::clamp(percent, 0, 100) / 100.0;
    const long factor = std::lround(TTaramil::kUnityScaleFactor * share * share * share);
    return static_cast<int>(std::max(1L, factor));
}

TMainForm::TMainForm(const std::function<void(TMainForm &)> &adjustStored, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      Settings(std::make_unique<TPlayerSettings>())
{
    InitPictureResources();
    setupUi(this);
    AssignStoredSettings();
    RestoreRememberedSettings();
    if (adjustStored)
        adjustStored(*this);
    FNoticeTimer = new QTimer(this);
    FNoticeTimer->setSingleShot(true);
    FNoticeTimer->setInterval(kNoticeMs);
    connect(FNoticeTimer, &QTimer::timeout, this, [this] {
        FNotice.clear();
        UpdateDisplay();
    });
    ConnectHandlers();
    Guarded([this] { Inits(); });
    RefreshPlayback();
    // The window itself takes the keys at first, so that the arrows seek and set the
    // volume; once the slider has the focus they are the slider's.
    setFocus(Qt::OtherFocusReason);
}

TMainForm::~TMainForm()
{
    TrackBar->removeEventFilter(this);
    Edit1->removeEventFilter(this);
}

void TMainForm::AssignStoredSettings()
{
    setFixedSize(280, kFullHeight);
    SetBackgroundColour(this, Qt::black);
    setAcceptDrops(true);

    Image1->SetDragsWindow(true);
    // The play control spans the strip under the other buttons; only its picture plays.
    playbt->SetPictureOnly(true);

    Label1->SetAutoSize(false);
    Label1->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 24, true));
    SetTextColour(Label1, Qt::red);
    Label2->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    SetTextColour(Label2, Qt::red);

    Edit1->setFont(PixelFont(QStringLiteral("Comic Sans MS"), 8));
    SetBackgroundColour(Edit1, Qt::black);
    SetTextColour(Edit1, Qt::red);
    // A display, not an input: it shows the file's name and keeps its own menu and
    // keys out of the way of the window's.
    Edit1->setReadOnly(true);
    FPlaceholder = Edit1->text();
    Edit1->setContextMenuPolicy(Qt::NoContextMenu);

    // The time sits over the right end of the display; the name never runs under it.
    TimeDisplay->setFont(PixelFont(QStringLiteral("Comic Sans MS"), 10, true));
    SetTextColour(TimeDisplay, Qt::red);
    // Opaque: when the volume shows, it covers the end of the name.
    SetBackgroundColour(TimeDisplay, Qt::black);
    TimeDisplay->setCursor(Qt::PointingHandCursor);
    TimeDisplay->setToolTip(QStringLiteral("Click: elapsed or remaining time"));
    Edit1->setTextMargins(0, 0, Edit1->geometry().right() - TimeDisplay->x() + 2, 0);

    // TrackBar, as a stored form assigns it: the skin's own thumb and ruler (the pressed
    // thumb is the same picture), one thumb state, tick marks and free positioning, steps
    // of 10 seconds, black behind the pictures; then the control's loaded step re-applies
    // the pictures. The tick marks are drawn in the text colour: a dim red on the skin.
    {
        const QImage thumb(QStringLiteral(":/pictures/thumb.png"));
        const QImage ruler(QStringLiteral(":/pictures/ruler.png"));
        TrackBar->BeginLoading();
        TrackBar->SetImageHThumb(thumb);
        TrackBar->SetImageHRuler(ruler);
        TrackBar->SetImageHThumbPressed(thumb);
        TrackBar->SetNumThumbStates(1);
        TrackBar->SetOptions(TSlider::TSliderOptions(TSlider::soShowPoints) | TSlider::soSmooth);
        // As a seek bar: a click puts the thumb there and seeks.
        TrackBar->SetOptions(TrackBar->Options() | TSlider::soJumpToClick);
        TrackBar->SetIncrement(10);
        TrackBar->SetMinValue(0);
        TrackBar->SetMaxValue(100);
        TrackBar->SetValue(0);
        SetBackgroundColour(TrackBar, Qt::black);
        SetTextColour(TrackBar, kTickColour);
        TrackBar->SetEdgeSize(2);
        TrackBar->Loaded();
    }
    setTabOrder(TrackBar, Edit1);

    Player = new TTaramil(this);
    Player->setObjectName(QStringLiteral("Player"));
    Player->SetAutoPlay(true);
    Player->SetInputMode(TTaramil::IP_MPEG);
    Player->SetOutputMode(TTaramil::OP_WaveMapper);
    Player->SetStartPos(0);
    Player->SetEndPos(0);
    Player->SetMMWaveDevice(0);
    Player->SetDLLPath(QString());

    OpenDlg = new TOpenDialog(this);
    OpenDlg->setObjectName(QStringLiteral("OpenDlg"));
    OpenDlg->SetFilter(QString::fromLatin1(kOpenFilter));
}

void TMainForm::RestoreRememberedSettings()
{
    FVolume = Settings->Volume();
    OpenDlg->SetInitialDir(Settings->LastFolder());
    TimeDisplay->SetRemaining(Settings->RemainingTime());
    // A place on a screen that is no longer there would hide the window.
    if (const std::optional<QPoint> place = Settings->WindowPosition();
        place && QGuiApplication::screenAt(*place + QPoint(width() / 2, kRolledUpHeight / 2)))
        move(*place);
    if (Settings->Topfix())
        SetTopfix(true);
}

void TMainForm::ConnectHandlers()
{
    auto act = [this](void (TMainForm::*handler)()) {
        return [this, handler] { Act([this, handler] { (this->*handler)(); }); };
    };
    connect(Image1, &TImage::doubleClicked, this, act(&TMainForm::Image1DblClick));
    connect(playbt, &TImage::clicked, this, act(&TMainForm::playbtClick));
    connect(pausebt, &TImage::clicked, this, act(&TMainForm::pausebtClick));
    connect(stopbt, &TImage::clicked, this, act(&TMainForm::stopbtClick));
    connect(ejectbt, &TImage::clicked, this, act(&TMainForm::ejectbtClick));
    connect(Image2, &TImage::clicked, this, act(&TMainForm::Image2Click));
    connect(Label1, &TImage::clicked, this, act(&TMainForm::Label1Click));
    connect(Label2, &TImage::clicked, this, act(&TMainForm::Label2Click));
    connect(TimeDisplay, &TTimeDisplay::remainingChanged, this,
            [this](bool remaining) { Settings->SetRemainingTime(remaining); });

    connect(TrackBar, &TSlider::OnStopTracking, this,
            [this](QObject *) { Act([this] { TrackBarStopTracking(); }); });
    // Focus leaving the slider for another control of this window; see eventFilter.
    TrackBar->installEventFilter(this);
    // The display passes the window's keys on; see eventFilter.
    Edit1->installEventFilter(this);

    Player->OnPosUpdate = [this](int pos) { Guarded([this, pos] { PlayerPosUpdate(pos); }); };
    Player->OnEndStream = [this] {
        Guarded([this] { PlayerEndStream(); });
        if (Queue.HasNext() && !FClosing) {
            // The next file follows at once, from within the tick that saw the end: every
            // millisecond here is silence. Nobody is told of the stop in between, so the
            // desktop sees the player go on playing across the change.
            Act([this] {
                if (Queue.Next())
                    OpenPlayable();
            });
            return;
        }
        RefreshPlayback();
        emit mediaChanged();
    };
    // The poll timer is entered from the event loop: what it throws is shown here too.
    Player->OnTimerError = [this](const TMPEGError &error) { PollError(error); };
}

void TMainForm::Act(const std::function<void()> &action)
{
    // Something new happened: an error the poll met before may be news again.
    FPollErrorsShown.clear();
    Guarded(action);
    RefreshPlayback();
    emit mediaChanged();
}

void TMainForm::RefreshPlayback()
{
    int state = PS_None;
    if (Player->EngineLoaded())
        Guarded([this, &state] { state = Player->GetPlayState(); });
    FPlayback = state == PS_Playing  ? TPlayback::Playing
                : state == PS_Paused ? TPlayback::Paused
                                     : TPlayback::Stopped;
    PausedFlag = state == PS_Paused;
    UpdateDisplay();
}

void TMainForm::PollError(const TMPEGError &error)
{
    // The poll asks every 50 ms: an engine that fails the same way each time would
    // otherwise bring the same box back as soon as it is closed.
    const QString text = QString::fromUtf8(error.what());
    if (FPollErrorsShown.contains(text))
        return;
    FPollErrorsShown.insert(text);
    ShowException(error);
}

// ------------------------------------------------------------------ handlers

void TMainForm::Inits()
{
    Expanded = true;
    Player->LoadEngine();
    ApplyVolume();
}

void TMainForm::OpenFile(const QString &fileName)
{
    Queue.SetFiles({fileName});
    OpenCurrent();
}

bool TMainForm::OpenCurrent()
{
    const QString fileName = Queue.Current();
    FTrack = TTrackInfo();
    ShowTrackTexts();
    TimeDisplay->ClearTime();
    PausedFlag = false;
    FPendingSeekMs.reset();
    FPlayback = TPlayback::Stopped;
    // The name shows before the engine is asked, also when that fails.
    UpdateDisplay();
    if (Player->GetPlayState() > PS_Ready)
        Player->Close();
    SetPollInterval(kPollMs);
    if (TFileProblem::IsUrl(fileName)) {
        // Never handed to the engine, which would take it for a local path.
        ReportFileProblem(TFileProblem::Text(fileName, TFileProblem::Url, QString()));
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
        const TTrackTags tags = ReadTrackTags(fileName);
        FTrack.File = QFileInfo(fileName).absoluteFilePath();
        FTrack.Title = tags.Title;
        FTrack.Artist = tags.Artist;
        FTrack.Album = tags.Album;
        FTrack.LengthMs = std::max(Player->GetLength(), 0);
        FTrack.Serial = ++FTrackSerial;
        ShowTrackTexts();
        if (autoPlay.Was())
            StartPlayback();
    }
    SetTrackBarRange(Player->GetLength());
    ShowPositionOnTrackBar();
    return true;
}

void TMainForm::OpenPlayable()
{
    // A file that cannot be played is reported and passed over: the queue goes on.
    while (!OpenCurrent() && !FClosing) {
        if (!Queue.Next())
            break;
    }
}

void TMainForm::ReportFileProblem(const QString &text)
{
    FNotice = text;
    FNoticeTimer->start();
    UpdateDisplay();
    ShowNotice(text);
}

QString TMainForm::DisplayText() const
{
    if (!FNotice.isEmpty())
        return QStringLiteral("\u26A0 ") + FNotice;
    if (Queue.IsEmpty())
        return FPlaceholder;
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
    const QString place = Queue.Count() > 1
                              ? QStringLiteral("%1/%2 ").arg(Queue.Index() + 1).arg(Queue.Count())
                              : QString();
    return mark + QLatin1Char(' ') + place + name;
}

void TMainForm::UpdateDisplay()
{
    const QString text = DisplayText();
    if (Edit1->text() != text) {
        Edit1->setText(text);
        // The start of the line is what tells the state and the name.
        Edit1->setCursorPosition(0);
    }
}

void TMainForm::ejectbtClick()
{
    if (!OpenDlg->Execute(this))
        return;
    Settings->SetLastFolder(QFileInfo(OpenDlg->FileName()).absolutePath());
    OpenFile(OpenDlg->FileName());
}

void TMainForm::StartPlayback()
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

void TMainForm::playbtClick()
{
    // Play goes on with a paused file, as it does everywhere else.
    if (Player->GetPlayState() == PS_Paused) {
        ResumePlayback();
        return;
    }
    if (Player->GetPlayState() != PS_Opened)
        return;
    PausedFlag = false;
    StartPlayback();
    SetTrackBarRange(Player->GetLength());
    ShowPositionOnTrackBar();
}

void TMainForm::stopbtClick()
{
    if (Player->GetPlayState() > PS_Opened) {
        Player->Stop();
        PausedFlag = false;
        FPendingSeekMs.reset();
        // Play starts again from the beginning: that is where the file now stands.
        TrackBar->SetValue(0);
        FPositionMs = 0;
        TimeDisplay->ShowTime(0, FTrack.LengthMs);
    }
}

void TMainForm::pausebtClick()
{
    // One button for both: it resumes a paused file and pauses a playing one.
    // PausedFlag follows the engine, so after a stop or an end the button pauses again.
    if (PausedFlag) {
        ResumePlayback();
    } else {
        Player->Pause();
        PausedFlag = Player->GetPlayState() == PS_Paused;
    }
}

void TMainForm::FormClose()
{
    Player->UnloadEngine();
}

void TMainForm::PlayerPosUpdate(int /*Pos*/)
{
    // The position is read again: the component may have moved on since it raised this.
    ShowPositionOnTrackBar();
}

void TMainForm::PlayerEndStream()
{
    TrackBar->SetValue(0);
    PausedFlag = false;
    FPositionMs = 0;
    TimeDisplay->ShowTime(0, FTrack.LengthMs);
}

void TMainForm::TrackBarExit()
{
    SeekToTrackBar();
}

void TMainForm::TrackBarStopTracking()
{
    SeekToTrackBar();
}

void TMainForm::Image2Click()
{
    close();
}

void TMainForm::Image1DblClick()
{
    if (Expanded) {
        setFixedHeight(kRolledUpHeight);
        Expanded = false;
    } else {
        setFixedHeight(kFullHeight);
        Expanded = true;
    }
}

void TMainForm::Label1Click()
{
    if (!Form2)
        return;
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

void TMainForm::Label2Click()
{
    SetTopfix(TextColour(Label2) == QColor(Qt::red));
}

// ------------------------------------------------------------------ media control

void TMainForm::PlayPause()
{
    Act([this] {
        switch (Player->GetPlayState()) {
        case PS_Opened:
            playbtClick();
            break;
        case PS_Playing:
        case PS_Paused:
            pausebtClick();
            break;
        default:
            break;
        }
    });
}

void TMainForm::Play()
{
    Act([this] {
        if (Player->GetPlayState() == PS_Paused)
            pausebtClick();
        else
            playbtClick();
    });
}

void TMainForm::Pause()
{
    Act([this] {
        if (Player->GetPlayState() == PS_Playing)
            pausebtClick();
    });
}

void TMainForm::Stop()
{
    Act([this] { stopbtClick(); });
}

void TMainForm::Next()
{
    Act([this] {
        if (Queue.Next())
            OpenPlayable();
    });
}

void TMainForm::Previous()
{
    Act([this] {
        if (Queue.Previous())
            OpenCurrent();
    });
}

void TMainForm::SeekTo(qint64 positionMs)
{
    Act([this, positionMs] { SeekToMs(positionMs); });
}

void TMainForm::SetVolume(int percent)
{
    Act([this, percent] { ChangeVolume(percent); });
}

void TMainForm::OpenFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    Act([this, &files] {
        Queue.SetFiles(files);
        OpenPlayable();
    });
}

void TMainForm::Raise()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TMainForm::Quit()
{
    close();
}

// ------------------------------------------------------------------ helpers

void TMainForm::SeekToMs(qint64 positionMs)
{
    // A paused file seeks too; a stopped one has nowhere to go from.
    const int state = Player->GetPlayState();
    if (state != PS_Playing && state != PS_Paused)
        return;
    qint64 target = std::clamp<qint64>(positionMs, 0, INT_MAX);
    if (FTrack.LengthMs > 0)
        target = std::min(target, FTrack.LengthMs);
    if (state == PS_Paused) {
        // The engine moves a playing file only: a paused one is moved as it resumes,
        // so that a seek makes no sound. Until then the window shows the new place.
        FPendingSeekMs = static_cast<int>(target);
    } else {
        Player->Seek(static_cast<int>(target));
    }
    ShowPositionOnTrackBar();
    emit seeked(FPositionMs);
}

void TMainForm::SeekBy(qint64 deltaMs)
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

void TMainForm::ShowPositionOnTrackBar()
{
    const int position = FPendingSeekMs ? *FPendingSeekMs : Player->GetPosition();
    FPositionMs = std::max(position, 0);
    // The position counts decoded audio: once it has reached the end, the sound device
    // plays out its last blocks and the end of the stream follows. Looked for more often
    // then, the next file of the queue starts sooner after the last sound.
    const bool draining = FTrack.LengthMs > 0 && FPositionMs + kDrainPollLeadMs >= FTrack.LengthMs;
    SetPollInterval(draining ? kDrainPollMs : kPollMs);
    TrackBar->SetValue(position / 1000);
    TimeDisplay->ShowTime(FPositionMs, FTrack.LengthMs);
}

void TMainForm::ResumePlayback()
{
    Player->Resume();
    PausedFlag = false;
    if (FPendingSeekMs) {
        const int target = *FPendingSeekMs;
        FPendingSeekMs.reset();
        Player->Seek(target);
        ShowPositionOnTrackBar();
    }
}

void TMainForm::SetPollInterval(int ms)
{
    // A running timer given a new period starts over: only a real change is made.
    if (Player->PollTimer()->interval() != ms)
        Player->PollTimer()->setInterval(ms);
}

void TMainForm::SetTrackBarRange(int lengthMs)
{
    TrackBar->SetMaxValue(std::max(lengthMs / 1000, TrackBar->MinValue() + TrackBar->Increment()));
}

void TMainForm::ShowTrackTexts()
{
    const QString caption = QString::fromLatin1(kCaption);
    // The icon text too: taskbars that show a window by it would otherwise show the
    // program's name.
    if (FTrack.File.isEmpty()) {
        setWindowTitle(caption);
        setWindowIconText(caption);
        Edit1->setToolTip(QString());
        return;
    }
    const TTrackTags tags{FTrack.Title, FTrack.Artist, FTrack.Album};
    const QString name =
        tags.DisplayName().isEmpty() ? QFileInfo(FTrack.File).fileName() : tags.DisplayName();
    setWindowTitle(name + QStringLiteral(" - ") + caption);
    setWindowIconText(windowTitle());
    QStringList lines;
    if (!FTrack.Title.isEmpty())
        lines.append(QStringLiteral("Title: ") + FTrack.Title);
    if (!FTrack.Artist.isEmpty())
        lines.append(QStringLiteral("Artist: ") + FTrack.Artist);
    if (!FTrack.Album.isEmpty())
        lines.append(QStringLiteral("Album: ") + FTrack.Album);
    lines.append(FTrack.File);
    Edit1->setToolTip(lines.join(QLatin1Char('\n')));
}

void TMainForm::ChangeVolume(int percent)
{
    FVolume = std::clamp(percent, 0, 100);
    Settings->SetVolume(FVolume);
    TimeDisplay->ShowVolume(FVolume);
    ApplyVolume();
}

void TMainForm::ApplyVolume()
{
    if (Player->EngineLoaded())
        Player->SetScaleFactor(ScaleFactorForVolume(FVolume));
}

void TMainForm::SetTopfix(bool onTop)
{
    SetStayOnTop(onTop);
    SetTextColour(Label2, onTop ? Qt::blue : Qt::red);
    Settings->SetTopfix(onTop);
}

void TMainForm::SeekToTrackBar()
{
    // Seconds to milliseconds; a slider range beyond what milliseconds can hold in 32
    // bits is capped rather than wrapped.
    const std::int64_t ms = static_cast<std::int64_t>(TrackBar->Value()) * 1000;
    SeekToMs(ms);
}

void TMainForm::SetStayOnTop(bool onTop)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags == windowFlags())
        return;
    // Changing a shown window's flags through QWidget hides and re-creates it; the
    // native window takes the new stacking in place instead.
    if (QWindow *handle = windowHandle(); handle && isVisible()) {
        overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    const QPoint place = pos();
    const bool visible = isVisible();
    setWindowFlags(flags);
    move(place);
    if (visible)
        show();
}

QMenu *TMainForm::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    auto add = [menu](const QString &name, const QString &text, std::function<void()> action) {
        QAction *item = menu->addAction(text);
        item->setObjectName(name);
        QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] { action(); });
        return item;
    };
    const bool fileOpen = !FTrack.File.isEmpty();
    add(QStringLiteral("Open"), QStringLiteral("Open...\tCtrl+O"),
        [this] { Act([this] { ejectbtClick(); }); });
    add(QStringLiteral("PlayPause"),
        FPlayback == TPlayback::Playing ? QStringLiteral("Pause\tSpace") : QStringLiteral("Play\tSpace"),
        [this] { PlayPause(); })
        ->setEnabled(fileOpen);
    add(QStringLiteral("Stop"), QStringLiteral("Stop"), [this] { Stop(); })
        ->setEnabled(FPlayback != TPlayback::Stopped);
    add(QStringLiteral("Previous"), QStringLiteral("Previous\tB"), [this] { Previous(); })
        ->setEnabled(CanGoPrevious());
    add(QStringLiteral("Next"), QStringLiteral("Next\tN"), [this] { Next(); })->setEnabled(CanGoNext());
    menu->addSeparator();
    QAction *remaining = add(QStringLiteral("RemainingTime"), QStringLiteral("Remaining time"),
                             [this] { TimeDisplay->SetRemaining(!TimeDisplay->Remaining()); });
    remaining->setCheckable(true);
    remaining->setChecked(TimeDisplay->Remaining());
    QAction *topfix = add(QStringLiteral("Topfix"), QStringLiteral("Stay on top"),
                          [this] { Act([this] { Label2Click(); }); });
    topfix->setCheckable(true);
    topfix->setChecked(TextColour(Label2) != QColor(Qt::red));
    QAction *rollUp = add(QStringLiteral("RollUp"), QStringLiteral("Roll up"),
                          [this] { Act([this] { Image1DblClick(); }); });
    rollUp->setCheckable(true);
    rollUp->setChecked(!Expanded);
    add(QStringLiteral("About"), QStringLiteral("About..."), [this] { Act([this] { Label1Click(); }); });
    menu->addSeparator();
    add(QStringLiteral("Close"), QStringLiteral("Close\tCtrl+Q"), [this] { close(); });
    return menu;
}

bool TMainForm::HandleKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_O:
            Act([this] { ejectbtClick(); });
            return true;
        case Qt::Key_Q:
            close();
            return true;
        default:
            return false;
        }
    }
    if (modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        PlayPause();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        Act([this, forward = event->key() == Qt::Key_Right] {
            SeekBy(forward ? kSeekStepMs : -kSeekStepMs);
        });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        SetVolume(FVolume + (event->key() == Qt::Key_Up ? kVolumeStep : -kVolumeStep));
        return true;
    case Qt::Key_N:
        Next();
        return true;
    case Qt::Key_B:
        Previous();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------ window events

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!FClosing) {
        FClosing = true;
        Settings->SetWindowPosition(pos());
        // A failure while winding the engine down is shown; the window closes all the
        // same (the component finishes the wind-down when it goes).
        Guarded([this] { FormClose(); });
    }
    event->accept();
    emit closed();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TrackBar && event->type() == QEvent::FocusOut && !FClosing) {
        // Only a move of the focus to another control counts as leaving the slider; the
        // whole window losing the focus (another program, a menu) does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Act([this] { TrackBarExit(); });
    }
    // The window's keys work wherever the focus is: the display and the slider pass them
    // on (the slider keeps Home and End).
    if ((watched == Edit1 || watched == TrackBar) && event->type() == QEvent::KeyPress &&
        HandleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    if (HandleKey(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TMainForm::wheelEvent(QWheelEvent *event)
{
    FWheelAngle += event->angleDelta().y();
    const int steps = FWheelAngle / kWheelNotch;
    FWheelAngle -= steps * kWheelNotch;
    if (steps != 0)
        SetVolume(FVolume + steps * kVolumeStep);
    event->accept();
}

void TMainForm::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(CreateContextMenu());
    menu->exec(event->globalPos());
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    OpenFiles(files);
}
