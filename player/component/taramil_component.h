// TTaramil: the player's non-visual engine component.
//
// It loads libtaramil2 by file name at run time, binds the engine's functions by name,
// and wraps the engine as properties, transport methods, a 50 ms poll timer and two
// events. Every engine failure becomes a TMPEGError thrown to the caller; the component
// never shows anything itself.
//
// Exceptions and Qt: Qt does not carry exceptions through its event loop, so the program
// catches TMPEGError at the boundary of each of its event handlers. The one place the
// component itself is entered from the event loop is the poll timer: an exception thrown
// by TimerTick (or by an OnPosUpdate/OnEndStream handler it raises) is caught there and
// handed to OnTimerError, which the program sets to show its message box. Unassigned, it
// is logged with qWarning and dropped. The timer keeps running unless Stop disabled it.
#ifndef ORVANE_TARAMIL_COMPONENT_H
#define ORVANE_TARAMIL_COMPONENT_H

#include "engine_entry_points.h"
#include "played_blocks.h"
#include "mpeg_error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

// The engine library's file name on this platform, loaded from DLLPath.
#if defined(_WIN32)
inline constexpr char kEngineLibraryName[] = "taramil2.dll";
#elif defined(__APPLE__)
inline constexpr char kEngineLibraryName[] = "libtaramil2.dylib";
#else
inline constexpr char kEngineLibraryName[] = "libtaramil2.so";
#endif

// The ID3 version 1 tag of the open file as read after Open. The texts hold exactly the
// tag's bytes (30, or 4 for the year), zero bytes and trailing spaces included, or are
// empty when the file has no tag.
struct TagInfo {
    bool Valid = false;
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;

    static constexpr int kTextBytes = 30;
    static constexpr int kYearBytes = 4;
};

class TTaramil : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool AutoPlay READ AutoPlay WRITE SetAutoPlay)
    Q_PROPERTY(QString InputFilename READ InputFilename WRITE SetInputFilename)
    Q_PROPERTY(QString OutputFilename READ OutputFilename WRITE SetOutputFilename)
    Q_PROPERTY(TInputMode InputMode READ InputMode WRITE SetInputMode)
    Q_PROPERTY(TOutmode OutputMode READ OutputMode WRITE SetOutputMode)
    Q_PROPERTY(QString DLLPath READ DLLPath WRITE SetDLLPath)
    Q_PROPERTY(int StartPos READ StartPos WRITE SetStartPos)
    Q_PROPERTY(int EndPos READ EndPos WRITE SetEndPos)
    Q_PROPERTY(int MMWaveDevice READ MMWaveDevice WRITE SetMMWaveDevice)
    Q_PROPERTY(int ScaleFactor READ ScaleFactor WRITE SetScaleFactor)
    // The tag of the open file, read-only (see TagInfo for the byte layout).
    Q_PROPERTY(bool TagValid READ TagValid)
    Q_PROPERTY(QByteArray TagTitle READ TagTitle)
    Q_PROPERTY(QByteArray TagArtist READ TagArtist)
    Q_PROPERTY(QByteArray TagAlbum READ TagAlbum)
    Q_PROPERTY(QByteArray TagYear READ TagYear)
    Q_PROPERTY(QByteArray TagComment READ TagComment)

public:
    // The engine receives the ordinal of these; the numbers are the engine's own.
    enum TOutmode {
        OP_None = ::OP_None,
        OP_WaveMapper = ::OP_WaveMapper,
        OP_WaveFile = ::OP_WaveFile,
        OP_Callback = ::OP_Callback,
        OP_DSound = ::OP_DSound,
        OP_Midas = ::OP_Midas
    };
    Q_ENUM(TOutmode)

    enum TInputMode {
        IP_None = ::IP_None,
        IP_MPEG = ::IP_MPEG,
        IP_Wav = ::IP_Wav,
        IP_Midi = ::IP_Midi,
        IP_CDAudio = ::IP_CDAudio,
        IP_Midas = ::IP_Midas
    };
    Q_ENUM(TInputMode)

    // Event types: the position in ms, and the end of playback.
    using TPositionUpdate = std::function<void(int Pos)>;
    using TStreamEnd = std::function<void()>;

    explicit TTaramil(QObject *owner = nullptr);
    // Does not unload on its owner's behalf in the ordinary case: the owner calls
    // UnloadEngine first (the main window does when it closes). A component destroyed
    // while still loaded winds the engine down itself, since nobody could reach the
    // library afterwards; a failure there is logged, not thrown.
    ~TTaramil() override;

    // --- Binding --------------------------------------------------------------------
    // Loads DLLPath + kEngineLibraryName, binds the functions and initialises the
    // engine. Throws TMPEGError on failure and then stays unloaded. Does nothing when a
    // library is already loaded.
    void LoadEngine();
    // Winds playback down (a paused engine is resumed, stopped and closed; a playing one
    // stopped and closed; an open one closed), deinitialises the engine and unloads the
    // library. Nothing when no library is loaded. A failure during the wind-down is
    // thrown and leaves the library loaded.
    void UnloadEngine();
    // MPEG_LastError() when bound, else 0. Reading clears the engine's code.
    int QueryLastError();
    // Reads the engine's code into LastErrorCode and throws when it is above 0.
    void CheckEngineError();
    // Throws "Can't load dynamic link library" (code 0) when no library is loaded.
    void RequireEngine() const;

    // The file the loader is given: DLLPath, a separator unless DLLPath already ends in
    // one, and kEngineLibraryName; the bare name when DLLPath is empty, so that the
    // system's library search (for the player: its run path) applies.
    QString EngineLibraryPath() const;
    bool EngineLoaded() const { return FLibraryHandle != nullptr; }
    void *LibraryHandle() const { return FLibraryHandle; }
    const TEngineEntryPoints &EntryPoints() const { return FEntryPoints; }
    int LastErrorCode() const { return FLastErrorCode; }
    QTimer *PollTimer() const { return FPollTimer; }

    // --- Queries --------------------------------------------------------------------
    int GetPlayState();          // 1 ready, 2 open, 3 playing, 4 paused
    int GetPosition();           // ms
    int GetLength();             // ms; 0 with no file open (the engine is not asked)
    bool GetEndOfStream();

    // --- Transport ------------------------------------------------------------------
    void Open();
    void Close();
    void Play();
    void Stop();
    void Pause();
    void Resume();
    // Pause rests the poll timer and Resume starts it again.
    void Seek(int Pos);          // ms; only while playing

    // Names the file to follow the playing one without a gap (an empty name: none). The
    // engine opens it itself when the playing stream ends; when its first sample is heard,
    // the poll makes it the InputFilename, reads its tag and raises OnTrackChange. Only
    // while playing or paused (the engine forgets the name at a stop); otherwise nothing.
    void QueueNext(const QString &fileName);
    QString QueuedNext() const { return FNextFilename; }

    // The poll timer's handler, run every 50 ms while PollTimer is active. Public so
    // that a program (or a test) can poll at its own pace.
    virtual void TimerTick();

    // --- Tag of the open file -------------------------------------------------------
    const TagInfo &tagInfo() const { return FTagInfo; }
    bool TagValid() const { return FTagInfo.Valid; }
    QByteArray TagTitle() const { return ToBytes(FTagInfo.Title); }
    QByteArray TagArtist() const { return ToBytes(FTagInfo.Artist); }
    QByteArray TagAlbum() const { return ToBytes(FTagInfo.Album); }
    QByteArray TagYear() const { return ToBytes(FTagInfo.Year); }
    QByteArray TagComment() const { return ToBytes(FTagInfo.Comment); }

    // --- Properties -----------------------------------------------------------------
    bool AutoPlay() const { return FAutoPlay; }
    void SetAutoPlay(bool value) { FAutoPlay = value; }
    QString InputFilename() const { return FInputFilename; }
    void SetInputFilename(const QString &value);
    QString OutputFilename() const { return FOutputFilename; }
    void SetOutputFilename(const QString &value);
    TInputMode InputMode() const { return FInputMode; }
    void SetInputMode(TInputMode value);
    TOutmode OutputMode() const { return FOutputMode; }
    void SetOutputMode(TOutmode value);
    QString DLLPath() const { return FDLLPath; }
    void SetDLLPath(const QString &value) { FDLLPath = value; }
    int StartPos() const { return FStartPos; }
    void SetStartPos(int value) { FStartPos = value; }
    int EndPos() const { return FEndPos; }
    void SetEndPos(int value) { FEndPos = value; }
    int MMWaveDevice() const { return FMMWaveDevice; }
    void SetMMWaveDevice(int value);
    // The engine's volume: the synthesis output is multiplied by ScaleFactor / 32768,
    // so kUnityScaleFactor plays the file as it is. The engine takes 1 or more, while
    // playing too (from the next frame on). Stores; if loaded, MPEG_SetScaleFactor; then
    // CheckEngineError. Open does not send it: the engine keeps it across files.
    int ScaleFactor() const { return FScaleFactor; }
    void SetScaleFactor(int value);
    static constexpr int kUnityScaleFactor = 32768;

    // --- Equaliser, rate and the played blocks ----------------------------------------
    // MPEG_SetEqualizer: the 32 subband gains act (on) or not (off).
    void SetEqualizer(bool on);
    // MPEG_SetEqualizerValue(band 1..32, 100 x the gain).
    void SetEqualizerValue(int band, int value);
    // MPEG_GetEqualizerValue(band 1..32): the gain (channel 0).
    float GetEqualizerValue(int band);
    // MPEG_GetScaleFactor: what the engine holds, which may differ from ScaleFactor
    // after the engine refused or clamped a value.
    int GetScaleFactor();
    // The open file's sampling rate, Hz; 0 with no file open.
    int GetFrequency();
    // Asks the engine (MPEG_SetCallback, only while no file is open) to hand every block
    // the sound device finished to PlayedBlocks(). The blocks arrive on the engine's
    // playback thread; see played_blocks.h.
    void SetBlockPlayedHook(bool on);
    // One per process, as the engine is.
    static TPlayedBlocks &PlayedBlocks();
    // The function the engine calls (public so that a test can play the engine's part).
    static void TARAMIL2_CALL BlockPlayed(void *block, int *bitsPerSample, int *channels,
                                          unsigned int *frequency, unsigned int *bufferSize);

    // --- Events (raised only if assigned) -------------------------------------------
    TPositionUpdate OnPosUpdate;
    TStreamEnd OnEndStream;
    // The file named with QueueNext is heard now: InputFilename and the tag are its own.
    std::function<void()> OnTrackChange;
    // Receives what TimerTick throws (see the top of this file).
    std::function<void(const TMPEGError &)> OnTimerError;

    // The last position TimerTick saw, in ms; shared by every instance, 0 at start.
    static int LastReportedPos;

signals:
    // Emitted at the same moments as OnPosUpdate and OnEndStream, after them.
    void posUpdate(int Pos);
    void endStream();
    void trackChange();

private:
    // A file name as the engine receives it: the local 8-bit encoding, zero-terminated.
    using NameText = std::shared_ptr<const std::string>;

    static QByteArray ToBytes(const std::string &text)
    {
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    static NameText MakeNameText(const QString &name, const NameText &current);
    void SendFilename(void(TARAMIL2_CALL *setter)(const char *), const NameText &text,
                      NameText &heldByEngine);
    void ReadTag();
    void RaiseEndStream();
    // Takes the queued next file as the input file once the engine names it as heard
    // (see QueueNext). True when it did.
    bool FollowHeardFile();
    void PollTimerTimeout();
    void ReleaseLibrary();

    void *FLibraryHandle = nullptr;
    TEngineEntryPoints FEntryPoints;
    int FLastErrorCode = 0;
    QTimer *FPollTimer = nullptr;

    bool FAutoPlay = false;
    QString FInputFilename;
    QString FOutputFilename;
    // The texts handed to the engine. The engine keeps the pointer, so a text lives on
    // while the engine may still hold it: *HeldByEngine is what the engine last
    // accepted, kept even after a refused assignment replaced the property's text.
    NameText FInputNameText;
    NameText FOutputNameText;
    NameText FInputNameHeldByEngine;
    NameText FOutputNameHeldByEngine;
    // The file named to follow the playing one (empty: none), and every name handed to
    // the engine for that since it was last heard to change file.
    QString FNextFilename;
    struct HandedName {
        QString Name;
        NameText Text;
    };
    std::vector<HandedName> FNamesHandedOver;
    TInputMode FInputMode = IP_MPEG;
    TOutmode FOutputMode = OP_WaveMapper;
    QString FDLLPath;
    int FStartPos = 0;
    int FEndPos = 0;
    int FMMWaveDevice = 0;
    int FScaleFactor = kUnityScaleFactor;

    TagInfo FTagInfo;
};

#endif
