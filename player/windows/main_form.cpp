#include "main_form.h"

#include "about_form.h"
#include "equalizer_window.h"
#include "playlist_window.h"
#include "frequency_bars_view.h"
#include "volume_slider.h"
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
#include <QListView>
#include <QAction>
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

const char *const TMainForm::kCaption = "Orvane Player 1.0";
const char *const TMainForm::kOpenFilter =
    "Mpeg layers 1-2-3 File(s)|*.mpeg; *.mp2; *.mp3|All files|*.*";

namespace {

// The slider's tick marks: a dim red that shows on black without competing with the
// ruler.
const QColor kTickColour(0x8c, 0x1c, 0x1c);

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

// The local files (with `foldersToo`, and folders) among dropped items, in their order.
QStringList DroppedLocalPaths(const QMimeData *data, bool foldersToo)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isFile() || (foldersToo && info.isDir()))
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

TMainForm::TMainForm(const std::function<void(TMainForm &)> &adjustStored, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      Controller(new PlayerController(this)),
      Player(Controller->Player),
      Queue(Controller->Queue)
{
    InitPictureResources();
    setupUi(this);
    AssignStoredSettings();
    RestoreRememberedSettings();
    if (adjustStored)
        adjustStored(*this);
    FMarqueeTimer = new QTimer(this);
    FMarqueeTimer->setInterval(kMarqueeStepMs);
    connect(FMarqueeTimer, &QTimer::timeout, this, &TMainForm::MarqueeStep);
    CreateViews();
    ConnectHandlers();
    Guarded([this] { Inits(); });
    Controller->Act([] {});
    // The window itself takes the keys at first, so that the arrows seek and set the
    // volume; once the slider has the focus they are the slider's.
    setFocus(Qt::OtherFocusReason);
}

TMainForm::~TMainForm()
{
    PlaylistWindow->View()->removeEventFilter(this);
    PlaylistWindow->removeEventFilter(this);
    EqualizerWindow->removeEventFilter(this);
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

void TMainForm::CreateViews()
{
    Spectrum = new TSpectrumView(this);
    Spectrum->setObjectName(QStringLiteral("Spectrum"));
    Spectrum->setGeometry(kSpectrumPlace);
    Spectrum->setToolTip(QStringLiteral("Spectrum of what is playing"));
    VolumeSlider = new TVolumeSlider(this);
    VolumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    VolumeSlider->setGeometry(kVolumePlace);
    // The window's keys stay the window's: the slider is worked with the mouse.
    VolumeSlider->setFocusPolicy(Qt::NoFocus);
    VolumeSlider->SetVolume(Controller->Volume());
    VolumeSlider->SetMuted(Controller->Muted());

    // Windows of their own, hidden until their action shows them.
    PlaylistWindow = new TPlaylistWindow(Controller->Model, this);
    PlaylistWindow->setObjectName(QStringLiteral("PlaylistWindow"));
    PlaylistWindow->setWindowFlag(Qt::Window);
    EqualizerWindow = new TEqualizerWindow(this);
    EqualizerWindow->setObjectName(QStringLiteral("EqualizerWindow"));
    EqualizerWindow->setWindowFlag(Qt::Window);
    EqualizerWindow->SetSampleRate(Controller->SampleRate());
    EqualizerWindow->SetUserPresets(Controller->UserEqualizerPresets());
    EqualizerWindow->SetSettings(Controller->Equalizer());
    TPlayerSettings &settings = Controller->Settings();
    for (QWidget *window : {static_cast<QWidget *>(PlaylistWindow),
                            static_cast<QWidget *>(EqualizerWindow)}) {
        const QByteArray geometry = settings.WindowGeometry(window->objectName());
        if (!geometry.isEmpty() && window->restoreGeometry(geometry))
            FPlacedWindows.insert(window);
        window->installEventFilter(this);
    }
    // The player's keys reach the list through this window's filter.
    PlaylistWindow->View()->installEventFilter(this);
}

void TMainForm::RestoreRememberedSettings()
{
    TPlayerSettings &Settings = Controller->Settings();
    OpenDlg->SetInitialDir(Settings.LastFolder());
    TimeDisplay->SetRemaining(Settings.RemainingTime());
    FSpectrumOn = Settings.SpectrumOn();
    // A place on a screen that is no longer there would hide the window.
    if (const std::optional<QPoint> place = Settings.WindowPosition();
        place && QGuiApplication::screenAt(*place + QPoint(width() / 2, kRolledUpHeight / 2)))
        move(*place);
    if (Settings.Topfix())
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
            [this](bool remaining) { Controller->Settings().SetRemainingTime(remaining); });

    connect(TrackBar, &TSlider::OnStopTracking, this,
            [this](QObject *) { Act([this] { TrackBarStopTracking(); }); });
    // Focus leaving the slider for another control of this window; see eventFilter.
    TrackBar->installEventFilter(this);
    // The display passes the window's keys on; see eventFilter.
    Edit1->installEventFilter(this);


    // The controller's news.
    connect(Controller, &PlayerController::DisplayChanged, this, &TMainForm::UpdateDisplay);
    connect(Controller, &PlayerController::TrackChanged, this, &TMainForm::ShowTrackTexts);
    connect(Controller, &PlayerController::PositionShown, this, &TMainForm::ShowPosition);
    connect(Controller, &PlayerController::RangeChanged, this, &TMainForm::SetTrackBarRange);
    connect(Controller, &PlayerController::VolumeChanged, this,
            [this](int percent, bool, bool shown) {
                if (shown)
                    TimeDisplay->ShowVolume(percent);
            });
    connect(Controller, &PlayerController::RaiseRequested, this, [this] {
        if (isMinimized())
            showNormal();
        show();
        raise();
        activateWindow();
    });
    connect(Controller, &PlayerController::QuitRequested, this, [this] { close(); });

    // The views.
    connect(Controller, &PlayerController::VolumeChanged, VolumeSlider,
            [this](int percent, bool muted, bool) {
                VolumeSlider->SetVolume(percent);
                VolumeSlider->SetMuted(muted);
            });
    connect(VolumeSlider, &TVolumeSlider::VolumeChanged, Controller,
            [this](int percent) { Controller->SetVolume(percent); });
    connect(VolumeSlider, &TVolumeSlider::MuteToggled, Controller,
            [this](bool muted) { Controller->SetMuted(muted); });
    connect(Controller, &PlayerController::SpectrumChanged, Spectrum, &TSpectrumView::SetBars);
    connect(PlaylistWindow, &TPlaylistWindow::PlayRequested, Controller,
            [this](int row) { Controller->Act([this, row] { Controller->PlayRow(row); }); });
    connect(PlaylistWindow, &TPlaylistWindow::DroppedAdded, Controller,
            [this](int row) { Controller->Act([this, row] { Controller->PlayRowIfStopped(row); }); });
    connect(EqualizerWindow, &TEqualizerWindow::SettingsChanged, Controller,
            &PlayerController::SetEqualizer);
    connect(EqualizerWindow, &TEqualizerWindow::UserPresetsChanged, Controller,
            &PlayerController::SetUserEqualizerPresets);
    connect(Controller, &PlayerController::SampleRateChanged, EqualizerWindow,
            &TEqualizerWindow::SetSampleRate);
    // Set elsewhere (a test, a later front end): the window shows it. Its own changes come
    // back here too, which it takes without a word.
    connect(Controller, &PlayerController::EqualizerChanged, EqualizerWindow,
            [this](const TEqualizerSettings &settings) {
                if (!(settings == EqualizerWindow->Settings()))
                    EqualizerWindow->SetSettings(settings);
            });

    // The actions the windows carry out.
    const TPlayerActions &actions = Controller->Actions();
    connect(actions.ShowPlaylist, &QAction::triggered, this, [this](bool shown) {
        ShowViewWindow(PlaylistWindow, PlaylistWindow->objectName(), shown);
    });
    connect(actions.ShowEqualizer, &QAction::triggered, this, [this](bool shown) {
        ShowViewWindow(EqualizerWindow, EqualizerWindow->objectName(), shown);
    });
    connect(actions.Open, &QAction::triggered, this, act(&TMainForm::ejectbtClick));
    connect(actions.Add, &QAction::triggered, this, act(&TMainForm::AddClick));
    connect(actions.Quit, &QAction::triggered, this, [this] { close(); });
}

// ------------------------------------------------------------------ handlers

void TMainForm::Inits()
{
    Expanded = true;
    Controller->LoadEngine();
}

void TMainForm::PlaceViewWindow(QWidget *window)
{
    const QScreen *screen = this->screen();
    if (screen == nullptr)
        return;
    const QRect frame = window->frameGeometry();
    if (FPlacedWindows.contains(window) && QGuiApplication::screenAt(frame.center()) != nullptr)
        return;
    FPlacedWindows.insert(window);
    const QWidget *above = this;
    if (window == EqualizerWindow && PlaylistWindow->isVisible())
        above = PlaylistWindow;
    const QRect area = screen->availableGeometry();
    QPoint at(above->frameGeometry().left(), above->frameGeometry().bottom() + 1);
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    window->move(at);
}

void TMainForm::ShowViewWindow(QWidget *window, const QString &key, bool shown)
{
    if (shown) {
        PlaceViewWindow(window);
        window->show();
        window->raise();
        window->activateWindow();
    } else {
        window->hide();
    }
    Controller->Settings().SetWindowShown(key, shown);
}

void TMainForm::UpdateSpectrumShown()
{
    const bool shown = FSpectrumOn && isVisible() && !isMinimized() && Expanded && !FClosing;
    Spectrum->SetActive(shown);
    Controller->SetSpectrumShown(shown);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateSpectrumShown();
    // The windows the user had open come back with the main window.
    if (!FViewsRestored) {
        FViewsRestored = true;
        const TPlayerActions &actions = Controller->Actions();
        TPlayerSettings &settings = Controller->Settings();
        if (settings.WindowShown(PlaylistWindow->objectName()))
            actions.ShowPlaylist->trigger();
        if (settings.WindowShown(EqualizerWindow->objectName()))
            actions.ShowEqualizer->trigger();
    }
}

void TMainForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    UpdateSpectrumShown();
}

void TMainForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        UpdateSpectrumShown();
}

void TMainForm::OpenFile(const QString &fileName)
{
    Controller->OpenFile(fileName);
}

void TMainForm::UpdateDisplay()
{
    const QString text = Controller->DisplayText(FPlaceholder);
    if (Edit1->text() != text) {
        Edit1->setText(text);
        // The start of the line is what tells the state and the name.
        Edit1->setCursorPosition(0);
        FMarqueeRest = 0;
    }
    // A notice wider than the display (less the time at its end) runs through it; the
    // notice box shows it whole.
    const int room = Edit1->width() - Edit1->textMargins().right() - 4;
    const bool tooLong = !Controller->Notice().isEmpty() &&
                         Edit1->fontMetrics().horizontalAdvance(text) > room;
    if (tooLong && !FMarqueeTimer->isActive())
        FMarqueeTimer->start();
    else if (!tooLong && FMarqueeTimer->isActive())
        FMarqueeTimer->stop();
}

void TMainForm::MarqueeStep()
{
    // The line scrolls as the (hidden) cursor moves on: a character a step to the end, a
    // rest, then back to the start and a rest.
    constexpr int kRestSteps = 8;
    if (FMarqueeRest > 0) {
        --FMarqueeRest;
        return;
    }
    const int at = Edit1->cursorPosition();
    if (at >= Edit1->text().size()) {
        Edit1->setCursorPosition(0);
        FMarqueeRest = kRestSteps;
        return;
    }
    if (at == 0) {
        // From the start the cursor goes to the display's right edge first, so that the
        // next step already moves the text.
        const int edge = Edit1->width() - 1 - Edit1->textMargins().right();
        Edit1->setCursorPosition(Edit1->cursorPositionAt(QPoint(edge, Edit1->height() / 2)));
    }
    Edit1->setCursorPosition(Edit1->cursorPosition() + 1);
    if (Edit1->cursorPosition() >= Edit1->text().size())
        FMarqueeRest = kRestSteps;
}

void TMainForm::ejectbtClick()
{
    if (!OpenDlg->Execute(this))
        return;
    Controller->Settings().SetLastFolder(QFileInfo(OpenDlg->FileName()).absolutePath());
    // The files chosen become the queue, as files named to the program do (a playlist
    // its entries); one that cannot play leaves the queue as it was.
    const QStringList chosen = OpenDlg->FileNames();
    Controller->OpenFiles(chosen.isEmpty() ? QStringList{OpenDlg->FileName()} : chosen);
}

void TMainForm::AddClick()
{
    if (!OpenDlg->ExecuteMany(this))
        return;
    const QStringList files = OpenDlg->FileNames();
    Controller->Settings().SetLastFolder(QFileInfo(files.first()).absolutePath());
    Controller->AddFiles(files);
}

void TMainForm::playbtClick()
{
    Controller->PlayButton();
}

void TMainForm::stopbtClick()
{
    Controller->StopButton();
}

void TMainForm::pausebtClick()
{
    Controller->PauseButton();
}

void TMainForm::FormClose()
{
    Controller->UnloadEngine();
}

void TMainForm::PlayerPosUpdate(int /*Pos*/)
{
    // The position is read again: the component may have moved on since it raised this.
    Controller->ShowPosition();
}

void TMainForm::PlayerEndStream()
{
    ShowPosition(0, Controller->LengthMs());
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
    UpdateSpectrumShown();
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
    SetTopfix(!FTopfix);
}

// ------------------------------------------------------------------ helpers

void TMainForm::ShowPosition(qint64 positionMs, qint64 lengthMs)
{
    if (positionMs < 0) {
        // A file is being opened: no time yet.
        TimeDisplay->ClearTime();
        return;
    }
    TrackBar->SetValue(static_cast<int>(positionMs / 1000));
    TimeDisplay->ShowTime(positionMs, lengthMs);
}

void TMainForm::SetTrackBarRange(int lengthMs)
{
    TrackBar->SetMaxValue(std::max(lengthMs / 1000, TrackBar->MinValue() + TrackBar->Increment()));
}

void TMainForm::ShowTrackTexts(const TTrackInfo &track)
{
    const QString caption = QString::fromLatin1(kCaption);
    // The icon text too: taskbars that show a window by it would otherwise show the
    // program's name.
    if (track.File.isEmpty()) {
        setWindowTitle(caption);
        setWindowIconText(caption);
        Edit1->setToolTip(QString());
        return;
    }
    const TTrackTags tags{track.Title, track.Artist, track.Album};
    const QString name =
        tags.DisplayName().isEmpty() ? QFileInfo(track.File).fileName() : tags.DisplayName();
    setWindowTitle(name + QStringLiteral(" - ") + caption);
    setWindowIconText(windowTitle());
    QStringList lines;
    if (!track.Title.isEmpty())
        lines.append(QStringLiteral("Title: ") + track.Title);
    if (!track.Artist.isEmpty())
        lines.append(QStringLiteral("Artist: ") + track.Artist);
    if (!track.Album.isEmpty())
        lines.append(QStringLiteral("Album: ") + track.Album);
    lines.append(track.File);
    Edit1->setToolTip(lines.join(QLatin1Char('\n')));
}

void TMainForm::SetTopfix(bool onTop)
{
    FTopfix = onTop;
    SetStayOnTop(onTop);
    SetTextColour(Label2, onTop ? Qt::blue : Qt::red);
    Controller->Settings().SetTopfix(onTop);
}

void TMainForm::SeekToTrackBar()
{
    // Seconds to milliseconds; a slider range beyond what milliseconds can hold in 32
    // bits is capped rather than wrapped.
    const std::int64_t ms = static_cast<std::int64_t>(TrackBar->Value()) * 1000;
    Controller->SeekToMs(ms);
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
    // The controller's actions, which keep their texts, checks and enabling up to date;
    // the window's own switches are made afresh for the present state.
    auto *menu = new QMenu(this);
    const TPlayerActions &actions = Controller->Actions();
    auto add = [menu](const QString &name, const QString &text, std::function<void()> action) {
        QAction *item = menu->addAction(text);
        item->setObjectName(name);
        QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] { action(); });
        return item;
    };
    menu->addAction(actions.Open);
    menu->addAction(actions.Add);
    menu->addAction(actions.PlayPause);
    menu->addAction(actions.Stop);
    menu->addAction(actions.Previous);
    menu->addAction(actions.Next);
    menu->addSeparator();
    QMenu *order = menu->addMenu(QStringLiteral("Repeat and shuffle"));
    order->setObjectName(QStringLiteral("Order"));
    order->addAction(actions.RepeatOff);
    order->addAction(actions.RepeatOne);
    order->addAction(actions.RepeatAll);
    order->addSeparator();
    order->addAction(actions.Shuffle);
    QMenu *gain = menu->addMenu(QStringLiteral("ReplayGain"));
    gain->setObjectName(QStringLiteral("ReplayGain"));
    gain->addAction(actions.ReplayGainOff);
    gain->addAction(actions.ReplayGainTrack);
    gain->addAction(actions.ReplayGainAlbum);
    gain->addAction(actions.ReplayGainAuto);
    gain->addSeparator();
    gain->addActions(actions.ReplayGainPreamp);
    gain->addSeparator();
    gain->addActions(actions.ReplayGainDefault);
    gain->addSeparator();
    gain->addAction(actions.ReplayGainPreventClipping);
    menu->addAction(actions.Mute);
    menu->addAction(actions.ShowPlaylist);
    menu->addAction(actions.ShowEqualizer);
    menu->addSeparator();
    QAction *remaining = add(QStringLiteral("RemainingTime"), QStringLiteral("Remaining time"),
                             [this] { TimeDisplay->SetRemaining(!TimeDisplay->Remaining()); });
    remaining->setCheckable(true);
    remaining->setChecked(TimeDisplay->Remaining());
    QAction *spectrum = add(QStringLiteral("Spectrum"), QStringLiteral("Spectrum"), [this] {
        FSpectrumOn = !FSpectrumOn;
        Controller->Settings().SetSpectrumOn(FSpectrumOn);
        UpdateSpectrumShown();
    });
    spectrum->setCheckable(true);
    spectrum->setChecked(FSpectrumOn);
    QAction *topfix = add(QStringLiteral("Topfix"), QStringLiteral("Stay on top"),
                          [this] { Act([this] { Label2Click(); }); });
    topfix->setCheckable(true);
    topfix->setChecked(FTopfix);
    QAction *rollUp = add(QStringLiteral("RollUp"), QStringLiteral("Roll up"),
                          [this] { Act([this] { Image1DblClick(); }); });
    rollUp->setCheckable(true);
    rollUp->setChecked(!Expanded);
    add(QStringLiteral("About"), QStringLiteral("About..."), [this] { Act([this] { Label1Click(); }); });
    menu->addSeparator();
    menu->addAction(actions.Quit);
    return menu;
}

bool TMainForm::HandleViewWindowKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_A)
        return false; // the list's select-all
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Escape:
            return false;
        default:
            break;
        }
    }
    return HandleKey(event);
}

bool TMainForm::HandleKey(const QKeyEvent *event)
{
    const TPlayerActions &actions = Controller->Actions();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_O:
            actions.Open->trigger();
            return true;
        case Qt::Key_A:
            actions.Add->trigger();
            return true;
        case Qt::Key_P:
            actions.ShowPlaylist->trigger();
            return true;
        case Qt::Key_E:
            actions.ShowEqualizer->trigger();
            return true;
        case Qt::Key_Q:
            actions.Quit->trigger();
            return true;
        default:
            return false;
        }
    }
    if (modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        actions.PlayPause->trigger();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        Act([this, forward = event->key() == Qt::Key_Right] {
            Controller->SeekBy(forward ? kSeekStepMs : -kSeekStepMs);
        });
        return true;
    case Qt::Key_Up:
        actions.VolumeUp->trigger();
        return true;
    case Qt::Key_Down:
        actions.VolumeDown->trigger();
        return true;
    case Qt::Key_M:
        actions.Mute->trigger();
        return true;
    case Qt::Key_S:
        actions.Shuffle->trigger();
        return true;
    case Qt::Key_N:
        // Through the controller even while the action is disabled: at the end of the
        // queue the key does nothing, as the controller decides.
        Controller->Next();
        return true;
    case Qt::Key_B:
        Controller->Previous();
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
        Controller->Settings().SetWindowPosition(pos());
        Controller->SetClosing();
        UpdateSpectrumShown();
        // The windows close with this one; whether they were open is kept as it was.
        for (QWidget *window : {static_cast<QWidget *>(PlaylistWindow),
                                static_cast<QWidget *>(EqualizerWindow)}) {
            Controller->Settings().SetWindowGeometry(window->objectName(), window->saveGeometry());
            window->hide();
        }
        // A failure while winding the engine down is shown; the window closes all the
        // same (the component finishes the wind-down when it goes).
        Guarded([this] { FormClose(); });
    }
    event->accept();
    emit closed();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // A view window the user closed (or the desktop hid): its action follows, and it is
    // remembered as closed, unless the player is closing as a whole.
    if ((watched == PlaylistWindow || watched == EqualizerWindow) &&
        (event->type() == QEvent::Hide || event->type() == QEvent::Show) && !FClosing) {
        auto *window = static_cast<QWidget *>(watched);
        const bool shown = event->type() == QEvent::Show;
        QAction *action = watched == PlaylistWindow ? Controller->Actions().ShowPlaylist
                                                    : Controller->Actions().ShowEqualizer;
        action->setChecked(shown);
        Controller->Settings().SetWindowShown(window->objectName(), shown);
        if (!shown)
            Controller->Settings().SetWindowGeometry(window->objectName(), window->saveGeometry());
    }
    if (watched == TrackBar && event->type() == QEvent::FocusOut && !FClosing) {
        // Only a move of the focus to another control counts as leaving the slider; the
        // whole window losing the focus (another program, a menu) does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Act([this] { TrackBarExit(); });
    }
    // The player's keys in the playlist window: its list and the window pass them here
    // before the list would take Space for a selection.
    if ((watched == PlaylistWindow || watched == PlaylistWindow->View()) &&
        event->type() == QEvent::KeyPress && !FClosing &&
        HandleViewWindowKey(static_cast<QKeyEvent *>(event)))
        return true;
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
        Controller->SetVolume(Controller->Volume() + steps * kVolumeStep);
    event->accept();
}

void TMainForm::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(CreateContextMenu());
    menu->exec(event->globalPos());
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedLocalPaths(event->mimeData(), true).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    // With Shift held, the dropped files become the queue, as files named to the program
    // do. Otherwise they join it, as on the playlist window (folders walked, playlists
    // read, off the GUI thread), and the first of them plays when nothing does.
    const bool replace = event->modifiers().testFlag(Qt::ShiftModifier);
    const QStringList paths = DroppedLocalPaths(event->mimeData(), !replace);
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    if (replace)
        Controller->OpenFiles(paths);
    else
        PlaylistWindow->AddDropped(paths);
}
