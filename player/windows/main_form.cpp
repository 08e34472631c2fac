#include "main_form.h"

#include "about_form.h"
#include "exception_guard.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include <climits>
#include <cstdint>

TMainForm *MainForm = nullptr;
bool PausedFlag = false;
bool Expanded = true;

const char *const TMainForm::kOpenFilter =
    "Mpeg layers 1-2-3 File(s)|*.mpeg; *.mp2; *.mp3|All files|*.*";

namespace {

// The slider's tick marks: a dim red that shows on black without competing with the
// ruler.
const QColor kTickColour(0x8c, 0x1c, 0x1c);

// The first local file among dropped items, or an empty text.
QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

TMainForm::TMainForm(const std::function<void(TMainForm &)> &adjustStored, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    InitPictureResources();
    setupUi(this);
    AssignStoredSettings();
    if (adjustStored)
        adjustStored(*this);
    ConnectHandlers();
    Guarded([this] { Inits(); });
}

TMainForm::~TMainForm()
{
    TrackBar->removeEventFilter(this);
}

void TMainForm::AssignStoredSettings()
{
    setFixedSize(280, kFullHeight);
    SetBackgroundColour(this, Qt::black);
    setAcceptDrops(true);

    Image1->SetDragsWindow(true);

    Label1->SetAutoSize(false);
    Label1->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 24, true));
    SetTextColour(Label1, Qt::red);
    Label2->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11));
    SetTextColour(Label2, Qt::red);

    Edit1->setFont(PixelFont(QStringLiteral("Comic Sans MS"), 8));
    SetBackgroundColour(Edit1, Qt::black);
    SetTextColour(Edit1, Qt::red);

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

void TMainForm::ConnectHandlers()
{
    connect(Image1, &TImage::doubleClicked, this, [this] { Guarded([this] { Image1DblClick(); }); });
    connect(playbt, &TImage::clicked, this, [this] { Guarded([this] { playbtClick(); }); });
    connect(pausebt, &TImage::clicked, this, [this] { Guarded([this] { pausebtClick(); }); });
    connect(stopbt, &TImage::clicked, this, [this] { Guarded([this] { stopbtClick(); }); });
    connect(ejectbt, &TImage::clicked, this, [this] { Guarded([this] { ejectbtClick(); }); });
    connect(Image2, &TImage::clicked, this, [this] { Guarded([this] { Image2Click(); }); });
    connect(Label1, &TImage::clicked, this, [this] { Guarded([this] { Label1Click(); }); });
    connect(Label2, &TImage::clicked, this, [this] { Guarded([this] { Label2Click(); }); });

    connect(TrackBar, &TSlider::OnStopTracking, this,
            [this](QObject *) { Guarded([this] { TrackBarStopTracking(); }); });
    // Focus leaving the slider for another control of this window; see eventFilter.
    TrackBar->installEventFilter(this);

    Player->OnPosUpdate = [this](int pos) { Guarded([this, pos] { PlayerPosUpdate(pos); }); };
    Player->OnEndStream = [this] { Guarded([this] { PlayerEndStream(); }); };
    // The poll timer is entered from the event loop: what it throws is shown here too.
    Player->OnTimerError = [](const TMPEGError &error) { ShowException(error); };
}

// ------------------------------------------------------------------ handlers

void TMainForm::Inits()
{
    Expanded = true;
    Player->LoadEngine();
}

void TMainForm::OpenFile(const QString &fileName)
{
    Edit1->setText(fileName);
    if (Player->GetPlayState() > PS_Ready)
        Player->Close();
    Player->SetInputFilename(fileName);
    Player->Open();
    TrackBar->SetMaxValue(Player->GetLength() / 1000);
    ShowPositionOnTrackBar();
}

void TMainForm::ejectbtClick()
{
    if (OpenDlg->Execute(this))
        OpenFile(OpenDlg->FileName());
}

void TMainForm::playbtClick()
{
    if (Player->GetPlayState() != PS_Opened)
        return;
    Player->Play();
    TrackBar->SetMaxValue(Player->GetLength() / 1000);
    ShowPositionOnTrackBar();
}

void TMainForm::stopbtClick()
{
    if (Player->GetPlayState() > PS_Opened)
        Player->Stop();
}

void TMainForm::pausebtClick()
{
    // One button for both: it resumes when it was last used to pause.
    if (PausedFlag) {
        Player->Resume();
        PausedFlag = false;
    } else {
        Player->Pause();
        PausedFlag = true;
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
    if (TextColour(Label2) == QColor(Qt::red)) {
        SetStayOnTop(true);
        SetTextColour(Label2, Qt::blue);
    } else {
        SetStayOnTop(false);
        SetTextColour(Label2, Qt::red);
    }
}

// ------------------------------------------------------------------ helpers

void TMainForm::ShowPositionOnTrackBar()
{
    TrackBar->SetValue(Player->GetPosition() / 1000);
}

void TMainForm::SeekToTrackBar()
{
    // Seconds to milliseconds; a slider range beyond what milliseconds can hold in 32
    // bits is capped rather than wrapped.
    const std::int64_t ms = static_cast<std::int64_t>(TrackBar->Value()) * 1000;
    Player->Seek(static_cast<int>(ms > INT_MAX ? INT_MAX : ms < INT_MIN ? INT_MIN : ms));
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

// ------------------------------------------------------------------ window events

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!FClosing) {
        FClosing = true;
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
            Guarded([this] { TrackBarExit(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QString fileName = DroppedFile(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    Guarded([this, &fileName] { OpenFile(fileName); });
}
