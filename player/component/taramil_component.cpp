#include "taramil_component.h"

#include <QFile>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <type_traits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// Every bound pointer must have exactly the type the engine's header declares.
#define ORVANE_CHECK_ENTRY_POINT(name, result, params, required)                         \
    static_assert(std::is_same_v<decltype(TEngineEntryPoints::name), decltype(&::name)>, \
                  #name " is bound with a type other than the engine declares");
ORVANE_ENGINE_ENTRY_POINTS(ORVANE_CHECK_ENTRY_POINT)
#undef ORVANE_CHECK_ENTRY_POINT

namespace {

// How often the engine is asked for its position and end of stream, in ms.
constexpr int kPollIntervalMs = 50;

#if defined(_WIN32)
constexpr QChar kPathSeparator = QLatin1Char('\\');

bool EndsWithSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'));
}

void *OpenLibrary(const QByteArray &file)
{
    return reinterpret_cast<void *>(LoadLibraryA(file.constData()));
}

void *FindFunction(void *library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void *library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
constexpr QChar kPathSeparator = QLatin1Char('/');

bool EndsWithSeparator(const QString &path)
{
    return path.endsWith(kPathSeparator);
}

void *OpenLibrary(const QByteArray &file)
{
    // Resolve everything now, so that a library that cannot work fails here rather than
    // in the middle of playback; keep its symbols out of the global scope.
    return dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
}

void *FindFunction(void *library, const char *name)
{
    return dlsym(library, name);
}

void CloseLibrary(void *library)
{
    dlclose(library);
}
#endif

} // namespace

int TTaramil::LastReportedPos = 0;

TTaramil::TTaramil(QObject *owner) : QObject(owner), FPollTimer(new QTimer(this))
{
    FPollTimer->setInterval(kPollIntervalMs);
    FPollTimer->setSingleShot(false);
    connect(FPollTimer, &QTimer::timeout, this, &TTaramil::PollTimerTimeout);
}

TTaramil::~TTaramil()
{
    if (EngineLoaded()) {
        try {
            UnloadEngine();
        } catch (const std::exception &error) {
            qWarning("TTaramil destroyed while the engine was loaded; unloading failed: %s",
                     error.what());
        }
    }
    delete FPollTimer;
    FPollTimer = nullptr;
}

// --- Binding -----------------------------------------------------------------------------

QString TTaramil::EngineLibraryPath() const
{
    QString path = FDLLPath;
    if (!path.isEmpty() && !EndsWithSeparator(path))
        path += kPathSeparator;
    path += QLatin1String(kEngineLibraryName);
    return path;
}

void TTaramil::LoadEngine()
{
    if (EngineLoaded())
        return;

    void *library = OpenLibrary(QFile::encodeName(EngineLibraryPath()));
    if (library == nullptr)
        throw TMPEGError(kLoadFailureMessage);
    FLibraryHandle = library;

    TEngineEntryPoints points;
    bool complete = true;
#define ORVANE_BIND_ENTRY_POINT(name, result, params, required)                      \
    points.name = reinterpret_cast<decltype(points.name)>(FindFunction(library, #name)); \
    if ((required) && points.name == nullptr)                                          \
        complete = false;
    ORVANE_ENGINE_ENTRY_POINTS(ORVANE_BIND_ENTRY_POINT)
#undef ORVANE_BIND_ENTRY_POINT

    if (!complete) {
        ReleaseLibrary();
        throw TMPEGError(EngineErrorMessages[0], 0);
    }
    FEntryPoints = points;

    if (!FEntryPoints.MPEG_Init()) {
        FLastErrorCode = QueryLastError();
        ReleaseLibrary();
        throw TMPEGError::FromEngineCode(FLastErrorCode);
    }
    // The properties reach the engine when a file is opened, not here.
}

void TTaramil::UnloadEngine()
{
    if (!EngineLoaded())
        return;

    switch (GetPlayState()) {
    case PS_Opened:
        Close();
        break;
    case PS_Playing:
        Stop();
        Close();
        break;
    case PS_Paused:
        // The engine stops only a running thread: resume it first.
        Resume();
        Stop();
        Close();
        break;
    default:
        break;
    }

    if (FEntryPoints.MPEG_Deinit != nullptr)
        FEntryPoints.MPEG_Deinit();
    ReleaseLibrary();
    // Without an engine every tick could only fail.
    FPollTimer->stop();
}

void TTaramil::ReleaseLibrary()
{
    if (FLibraryHandle != nullptr)
        CloseLibrary(FLibraryHandle);
    FLibraryHandle = nullptr;
    // The pointers lead into the unmapped library now; QueryLastError relies on them
    // being null while nothing is loaded.
    FEntryPoints = TEngineEntryPoints{};
    // The engine is gone, and with it the file-name pointers it kept.
    FInputNameHeldByEngine.reset();
    FOutputNameHeldByEngine.reset();
    FNextFilename.clear();
    FNamesHandedOver.clear();
}

int TTaramil::QueryLastError()
{
    if (FEntryPoints.MPEG_LastError == nullptr)
        return 0;
    return FEntryPoints.MPEG_LastError();
}

void TTaramil::CheckEngineError()
{
    FLastErrorCode = QueryLastError();
    if (FLastErrorCode > 0)
        throw TMPEGError::FromEngineCode(FLastErrorCode);
}

void TTaramil::RequireEngine() const
{
    if (!EngineLoaded())
        throw TMPEGError(EngineErrorMessages[0], 0);
}

// --- Queries -----------------------------------------------------------------------------

int TTaramil::GetPlayState()
{
    RequireEngine();
    const int state = FEntryPoints.MPEG_GetPlayState();
    CheckEngineError();
    return state;
}

int TTaramil::GetPosition()
{
    RequireEngine();
    const int position = FEntryPoints.MPEG_GetPosition();
    CheckEngineError();
    return position;
}

int TTaramil::GetLength()
{
    RequireEngine();
    if (GetPlayState() < PS_Opened)
        return 0;
    const int length = FEntryPoints.MPEG_GetLength();
    CheckEngineError();
    return length;
}

bool TTaramil::GetEndOfStream()
{
    RequireEngine();
    const bool ended = FEntryPoints.MPEG_GetEndOfStream();
    CheckEngineError();
    return ended;
}

// --- Transport ---------------------------------------------------------------------------

void TTaramil::Open()
{
    RequireEngine();
    // The engine takes new settings only with no file open or a stopped one; a playing
    // or paused file is the caller's to close first.
    if (GetPlayState() == PS_Opened)
        Close();

    SetInputFilename(FInputFilename);
    SetOutputFilename(FOutputFilename);
    SetInputMode(FInputMode);
    SetOutputMode(FOutputMode);
    if (FMMWaveDevice != 0)
        SetMMWaveDevice(FMMWaveDevice);

    FEntryPoints.MPEG_Open();
    CheckEngineError();

    ReadTag();

    if (FAutoPlay)
        Play();
}

void TTaramil::ReadTag()
{
    const MPEG_ID3Tag *tag = FEntryPoints.MPEG_GetID3Tag();
    CheckEngineError();

    TagInfo info;
    if (tag != nullptr && tag->tag[0] == 'T' && tag->tag[1] == 'A' && tag->tag[2] == 'G') {
        // Every field keeps all of its bytes: the tag pads with zeros or spaces.
        info.Valid = true;
        info.Title.assign(tag->title, sizeof tag->title);
        info.Artist.assign(tag->artist, sizeof tag->artist);
        info.Album.assign(tag->album, sizeof tag->album);
        info.Year.assign(tag->year, sizeof tag->year);
        info.Comment.assign(tag->comment, sizeof tag->comment);
    }
    FTagInfo = std::move(info);
}

void TTaramil::Close()
{
    RequireEngine();
    switch (GetPlayState()) {
    case PS_Ready:
        return;
    case PS_Playing:
        Stop();
        break;
    case PS_Paused:
        Resume();
        Stop();
        break;
    default:
        break;
    }
    FEntryPoints.MPEG_Close();
    CheckEngineError();
}

void TTaramil::Play()
{
    RequireEngine();
    if (GetPlayState() >= PS_Playing)
        return;

    // The device always goes to the engine before playback, 0 included.
    SetMMWaveDevice(FMMWaveDevice);

    const int result = FEntryPoints.MPEG_Play();
    FPollTimer->start();

    // A refused start may leave no code behind: it then reads "Unknown Error!".
    FLastErrorCode = QueryLastError();
    if (FLastErrorCode > 0 || result != 0)
        throw TMPEGError::FromEngineCode(FLastErrorCode);
}

void TTaramil::Stop()
{
    if (GetPlayState() >= PS_Playing) {
        RequireEngine();
        FPollTimer->stop();
        FEntryPoints.MPEG_Stop();
        CheckEngineError();
        // A next file decoded but not yet heard stops as the file open; one not yet
        // taken is forgotten by the engine, which then holds no other name.
        FollowHeardFile();
        FNextFilename.clear();
        FNamesHandedOver.clear();
    }
}

void TTaramil::Pause()
{
    RequireEngine();
    if (GetPlayState() == PS_Playing) {
        FEntryPoints.MPEG_Pause();
        CheckEngineError();
        // Nothing moves while paused: the poll rests until Resume.
        FPollTimer->stop();
    }
}

void TTaramil::Resume()
{
    if (GetPlayState() == PS_Paused) {
        RequireEngine();
        FEntryPoints.MPEG_Resume();
        FPollTimer->start();
        CheckEngineError();
    }
}

void TTaramil::Seek(int Pos)
{
    RequireEngine();
    if (GetPlayState() == PS_Playing) {
        // The engine takes an unsigned position: a negative one means the start, not
        // some 49 days into the file.
        FEntryPoints.MPEG_Seek(static_cast<unsigned int>(std::max(Pos, 0)));
        CheckEngineError();
    }
}

// --- Polling -----------------------------------------------------------------------------

void TTaramil::QueueNext(const QString &fileName)
{
    RequireEngine();
    const int state = GetPlayState();
    if (state != PS_Playing && state != PS_Paused)
        return;
    if (fileName == FNextFilename)
        return;
    NameText text;
    if (!fileName.isEmpty())
        text = MakeNameText(fileName, NameText());
    FEntryPoints.MPEG_SetInputFilename(text ? text->c_str() : nullptr);
    CheckEngineError();
    FNextFilename = fileName;
    // The playback thread may already have taken a name given before this one (it is
    // opening it, or decoding it ahead of the device): every text handed over lives
    // until the engine is heard to have moved past it.
    if (text)
        FNamesHandedOver.push_back({fileName, std::move(text)});
}

bool TTaramil::FollowHeardFile()
{
    if (FNamesHandedOver.empty())
        return false;
    const char *heard = FEntryPoints.MPEG_GetInputFilename();
    CheckEngineError();
    auto taken = std::find_if(FNamesHandedOver.begin(), FNamesHandedOver.end(),
                              [heard](const HandedName &h) { return h.Text->c_str() == heard; });
    if (taken == FNamesHandedOver.end())
        return false;
    // The engine plays the file it was given: its text is the input file's from now on.
    // The names handed over before it are behind the engine now.
    FInputFilename = taken->Name;
    FInputNameText = taken->Text;
    FInputNameHeldByEngine = taken->Text;
    if (FNextFilename == taken->Name)
        FNextFilename.clear();
    FNamesHandedOver.erase(FNamesHandedOver.begin(), taken + 1);
    ReadTag();
    LastReportedPos = -1;
    if (OnTrackChange)
        OnTrackChange();
    emit trackChange();
    return true;
}

void TTaramil::TimerTick()
{
    FollowHeardFile();

    if (FEndPos > 0 && GetPosition() >= FEndPos) {
        Stop();
        RaiseEndStream();
    }

    const int position = GetPosition();

    if (GetEndOfStream()) {
        Stop();
        RaiseEndStream();
    }

    if (position != LastReportedPos) {
        // Recorded before the handlers run, so a handler that throws is not raised again
        // for the same position on every following tick.
        LastReportedPos = position;
        if (OnPosUpdate)
            OnPosUpdate(position);
        emit posUpdate(position);
    }
}

void TTaramil::RaiseEndStream()
{
    if (OnEndStream)
        OnEndStream();
    emit endStream();
}

void TTaramil::PollTimerTimeout()
{
    // Nothing may leave here: the call comes from Qt's event loop.
    try {
        TimerTick();
    } catch (const TMPEGError &error) {
        if (OnTimerError) {
            try {
                OnTimerError(error);
            } catch (const std::exception &inner) {
                qWarning("TTaramil: the timer error handler failed: %s", inner.what());
            } catch (...) {
                qWarning("TTaramil: the timer error handler failed");
            }
        } else {
            qWarning("TTaramil: %s (engine code %d)", error.what(), error.ErrorCode());
        }
    } catch (const std::exception &error) {
        qWarning("TTaramil: the poll tick failed: %s", error.what());
    } catch (...) {
        qWarning("TTaramil: the poll tick failed");
    }
}

// --- Properties --------------------------------------------------------------------------

TTaramil::NameText TTaramil::MakeNameText(const QString &name, const NameText &current)
{
    const QByteArray bytes = QFile::encodeName(name);
    // The same name keeps the same text, so the engine's pointer stays the same too.
    if (current && current->size() == static_cast<std::size_t>(bytes.size()) &&
        std::equal(current->begin(), current->end(), bytes.constData()))
        return current;
    return std::make_shared<const std::string>(bytes.constData(),
                                               static_cast<std::size_t>(bytes.size()));
}

void TTaramil::SendFilename(void(TARAMIL2_CALL *setter)(const char *), const NameText &text,
                            NameText &heldByEngine)
{
    setter(text->c_str());
    FLastErrorCode = QueryLastError();
    // The engine took the pointer only if it reported no failure; after a refusal it
    // still holds the previous text, which must then stay alive.
    if (FLastErrorCode <= 0)
        heldByEngine = text;
    else
        throw TMPEGError::FromEngineCode(FLastErrorCode);
}

void TTaramil::SetInputFilename(const QString &value)
{
    FInputFilename = value;
    FInputNameText = MakeNameText(value, FInputNameText);
    if (EngineLoaded())
        SendFilename(FEntryPoints.MPEG_SetInputFilename, FInputNameText, FInputNameHeldByEngine);
    else
        CheckEngineError();
}

void TTaramil::SetOutputFilename(const QString &value)
{
    FOutputFilename = value;
    FOutputNameText = MakeNameText(value, FOutputNameText);
    if (EngineLoaded())
        SendFilename(FEntryPoints.MPEG_SetWAVFilename, FOutputNameText, FOutputNameHeldByEngine);
    else
        CheckEngineError();
}

void TTaramil::SetInputMode(TInputMode value)
{
    FInputMode = value;
    if (EngineLoaded())
        FEntryPoints.MPEG_SetInputMode(static_cast<int>(value));
    CheckEngineError();
}

void TTaramil::SetOutputMode(TOutmode value)
{
    FOutputMode = value;
    if (EngineLoaded())
        FEntryPoints.MPEG_SetOutputMode(static_cast<int>(value));
    CheckEngineError();
}

void TTaramil::SetMMWaveDevice(int value)
{
    FMMWaveDevice = value;
    if (EngineLoaded())
        FEntryPoints.MPEG_SetAudioDevice(value);
    CheckEngineError();
}

void TTaramil::SetScaleFactor(int value)
{
    FScaleFactor = value;
    if (EngineLoaded())
        FEntryPoints.MPEG_SetScaleFactor(value);
    CheckEngineError();
}

void TTaramil::SetEqualizer(bool on)
{
    RequireEngine();
    FEntryPoints.MPEG_SetEqualizer(on ? 1 : 0);
    CheckEngineError();
}

void TTaramil::SetEqualizerValue(int band, int value)
{
    RequireEngine();
    FEntryPoints.MPEG_SetEqualizerValue(band, value);
    CheckEngineError();
}

float TTaramil::GetEqualizerValue(int band)
{
    RequireEngine();
    const float gain = FEntryPoints.MPEG_GetEqualizerValue(band);
    CheckEngineError();
    return gain;
}

int TTaramil::GetScaleFactor()
{
    RequireEngine();
    const int factor = FEntryPoints.MPEG_GetScaleFactor();
    CheckEngineError();
    return factor;
}

int TTaramil::GetFrequency()
{
    RequireEngine();
    if (GetPlayState() < PS_Opened)
        return 0;
    const int frequency = FEntryPoints.MPEG_GetFrequency();
    CheckEngineError();
    return frequency;
}

void TTaramil::SetBlockPlayedHook(bool on)
{
    RequireEngine();
    FEntryPoints.MPEG_SetCallback(0, on ? 1 : 0, on ? &TTaramil::BlockPlayed : nullptr);
    CheckEngineError();
}

TPlayedBlocks &TTaramil::PlayedBlocks()
{
    static TPlayedBlocks blocks;
    return blocks;
}

void TARAMIL2_CALL TTaramil::BlockPlayed(void *block, int *bitsPerSample, int *channels,
                                         unsigned int *frequency, unsigned int *bufferSize)
{
    // The playback thread: copy and return, never wait (see played_blocks.h).
    if (!block || !bitsPerSample || !channels || !frequency || !bufferSize || *bitsPerSample != 16)
        return;
    PlayedBlocks().Push(block, *bufferSize, static_cast<int>(*frequency), *channels);
}
