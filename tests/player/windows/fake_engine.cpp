// A stand-in for libtaramil2.so that the window tests load instead of the real engine.
//
// It keeps the engine's play states and its rules about which call is allowed in which
// state, reports failures through MPEG_LastError like the engine, and records every
// call that changes something, in order, so that a test can check what the windows
// asked of the engine. Position, length and end of stream are set by the test; nothing
// is decoded or played. FakeEngine_* functions are the test's controls.
#include "taramil2.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Simulates the engine as a small state machine over one shared record. The usual path is Init to
// Ready, Open to Opened, Play to Playing, Pause and Resume between Playing and Paused, Stop back
// to Opened, Close back to Ready. A transport call typically logs itself, checks initialisation,
// then a requested failure, then the state, and changes the record only when these pass. A refusal
// leaves a code in lastError, which MPEG_LastError hands out once.
struct FakeState {
    bool initialised = false;
    int playState = PS_None;
    int lastError = ERR_None;
    int inputMode = IP_MPEG;
    int outputMode = OP_WaveMapper;
    int audioDevice = 0;
    const char *inputName = "";
    const char *wavName = "";
    int lengthMs = 0;
    int positionMs = 0;
    bool endOfStream = false;
    std::string failName;   // the next call of this name fails with failCode
    int failCode = 0;
    std::string log;
};

// Shared by every function here and kept for as long as the library stays loaded. State from one
// test reaches the next unless FakeEngine_Reset is called in between.
FakeState Fake;

// Builds one line with single spaces between entries, for example "Init Open Play Seek(1500)".
// Tests that compare the whole log depend on this exact form.
void Log(const std::string &entry)
{
    if (!Fake.log.empty())
        Fake.log += ' ';
    Fake.log += entry;
}

// True when the test asked this call to fail; the code is then stored.
bool Failing(const char *name)
{
    // A request for another name stays armed until that call comes. MPEG_Init, MPEG_Open,
    // MPEG_Play, MPEG_Pause, MPEG_Seek and MPEG_GetPlayState ask here, so a request for any other
    // call has no effect.
    if (Fake.failName != name)
        return false;
    Fake.lastError = Fake.failCode;
    // Clearing the name makes the failure happen once, so a retry can succeed.
    Fake.failName.clear();
    return true;
}

// Not a plain query: on failure it stores ERR_NotInitialised, replacing any code that was not yet
// read.
bool Initialised()
{
    if (Fake.initialised)
        return true;
    Fake.lastError = ERR_NotInitialised;
    return false;
}

// Settings may change in Ready and Opened. While playing or paused the change is dropped and
// ERR_Engine is stored, which a void setter's caller can learn only from MPEG_LastError.
bool SettingsAllowed()
{
    if (Fake.playState == PS_Ready || Fake.playState == PS_Opened)
        return true;
    Fake.lastError = ERR_Engine;
    return false;
}

} // namespace

extern "C" {

// ----------------------------------------------------------------- test controls

TARAMIL2_API void FakeEngine_Reset()
{
    // Returns everything to its start values, including the log, an armed failure and the
    // initialised flag, so MPEG_Init is needed again afterwards.
    Fake = FakeState();
}
TARAMIL2_API void FakeEngine_SetLength(int ms) { Fake.lengthMs = ms; }
TARAMIL2_API void FakeEngine_SetPosition(int ms) { Fake.positionMs = ms; }
TARAMIL2_API void FakeEngine_SetEndOfStream(int flag) { Fake.endOfStream = flag != 0; }
TARAMIL2_API void FakeEngine_FailNext(const char *name, int code)
{
    Fake.failName = name;
    Fake.failCode = code;
}
// The pointer goes into the live log string. Copy the text before the next logged call, clear or
// reset.
TARAMIL2_API const char *FakeEngine_Log() { return Fake.log.c_str(); }
TARAMIL2_API void FakeEngine_ClearLog() { Fake.log.clear(); }
TARAMIL2_API int FakeEngine_State() { return Fake.playState; }
TARAMIL2_API int FakeEngine_OutputMode() { return Fake.outputMode; }

// ----------------------------------------------------------------- life cycle

TARAMIL2_API bool MPEG_Init(void)
{
    // Logged before the checks, as in the other logging calls, so the log shows what was asked
    // for, refused calls included.
    Log("Init");
    if (Failing("MPEG_Init"))
        return false;
    Fake.initialised = true;
    Fake.playState = PS_Ready;
    return true;
}

TARAMIL2_API bool MPEG_Deinit(void)
{
    Log("Deinit");
    if (!Initialised())
        return false;
    // No state check here: deinitialising while playing succeeds. File names and modes are kept.
    Fake.initialised = false;
    Fake.playState = PS_None;
    return true;
}

TARAMIL2_API int MPEG_LastError(void)
{
    // Reading clears the code, so a second call in a row returns ERR_None.
    const int code = Fake.lastError;
    Fake.lastError = ERR_None;
    return code;
}

// ----------------------------------------------------------------- file and tag

TARAMIL2_API void MPEG_SetInputFilename(const char *name)
{
    // The null check is needed because building a std::string from a null pointer is undefined.
    Log(std::string("SetInputFilename(") + (name ? name : "null") + ")");
    // Initialised() has to come first. In the other order SettingsAllowed() would store ERR_Engine
    // for an engine that was never started. The name is kept as a pointer, not copied, so the
    // caller's string must stay alive while the engine may use it.
    if (Initialised() && SettingsAllowed())
        Fake.inputName = name ? name : "";
}
TARAMIL2_API const char *MPEG_GetInputFilename(void) { return Fake.inputName; }

TARAMIL2_API void MPEG_SetWAVFilename(const char *name)
{
    if (Initialised() && SettingsAllowed())
        Fake.wavName = name ? name : "";
}
TARAMIL2_API const char *MPEG_GetWAVFilename(void) { return Fake.wavName; }

TARAMIL2_API int MPEG_Open(void)
{
    Log("Open");
    // Without initialisation the requested failure is not used up and stays armed for a later
    // call.
    if (!Initialised() || Failing("MPEG_Open"))
        return -1;
    // A second Open without a Close in between ends here with ERR_Engine.
    if (Fake.playState != PS_Ready) {
        Fake.lastError = ERR_Engine;
        return -1;
    }
    struct stat info {};
    // The file has to exist on disk and be a regular file; a folder or a missing name gives
    // ERR_Stream. The content is not read, so an empty file opens too.
    if (stat(Fake.inputName, &info) != 0 || !S_ISREG(info.st_mode)) {
        Fake.lastError = ERR_Stream;
        return -1;
    }
    Fake.playState = PS_Opened;
    Fake.positionMs = 0;
    Fake.endOfStream = false;
    return 0;
}

TARAMIL2_API int MPEG_Close(void)
{
    Log("Close");
    if (!Initialised())
        return -1;
    // Playback has to be stopped before closing. Closing in Ready, with nothing open, succeeds and
    // changes nothing.
    if (Fake.playState == PS_Playing || Fake.playState == PS_Paused) {
        Fake.lastError = ERR_Engine;
        return -1;
    }
    Fake.playState = PS_Ready;
    return 0;
}

TARAMIL2_API const MPEG_ID3Tag *MPEG_GetID3Tag(void) { return nullptr; }

// ----------------------------------------------------------------- transport

TARAMIL2_API int MPEG_Play(void)
{
    Log("Play");
    if (!Initialised() || Failing("MPEG_Play"))
        return -1;
    // Paused is refused as well: MPEG_Resume continues from there.
    if (Fake.playState != PS_Opened) {
        Fake.lastError = ERR_Engine;
        return -1;
    }
    // MPEG_SetOutputMode accepts any value, so an unsupported mode is first reported here, and the
    // state stays Opened.
    if (Fake.outputMode != OP_WaveMapper && Fake.outputMode != OP_WaveFile) {
        Fake.lastError = ERR_Output;
        return -1;
    }
    Fake.playState = PS_Playing;
    // A test has to set the end of stream after Play, because a flag set earlier is lost here.
    Fake.endOfStream = false;
    return 0;
}

TARAMIL2_API int MPEG_Stop(void)
{
    Log("Stop");
    if (!Initialised())
        return -1;
    if (Fake.playState != PS_Playing && Fake.playState != PS_Paused) {
        Fake.lastError = ERR_Engine;
        return -1;
    }
    // The file stays open at position 0, so Play works again without another Open.
    Fake.playState = PS_Opened;
    Fake.positionMs = 0;
    return 0;
}

TARAMIL2_API bool MPEG_Pause(void)
{
    Log("Pause");
    if (!Initialised() || Failing("MPEG_Pause"))
        return false;
    if (Fake.playState != PS_Playing) {
        Fake.lastError = ERR_Engine;
        return false;
    }
    // The position is left alone, so Resume continues where playback was.
    Fake.playState = PS_Paused;
    return true;
}

TARAMIL2_API bool MPEG_Resume(void)
{
    Log("Resume");
    if (!Initialised())
        return false;
    if (Fake.playState != PS_Paused) {
        Fake.lastError = ERR_Engine;
        return false;
    }
    Fake.playState = PS_Playing;
    return true;
}

TARAMIL2_API bool MPEG_Seek(unsigned int milliseconds)
{
    Log("Seek(" + std::to_string(milliseconds) + ")");
    if (!Initialised() || Failing("MPEG_Seek"))
        return false;
    // Seeking needs Playing; a paused engine refuses it.
    if (Fake.playState != PS_Playing) {
        Fake.lastError = ERR_Engine;
        return false;
    }
    // The position is not limited to the length, so a test sees the value the window asked for.
    Fake.positionMs = static_cast<int>(milliseconds);
    return true;
}

TARAMIL2_API bool MPEG_GetEndOfStream(void) { return Initialised() && Fake.endOfStream; }

TARAMIL2_API int MPEG_GetPlayState(void)
{
    // Checked before initialisation, unlike in the transport calls, so the failure can also be
    // provoked on an engine that was never started. The call is not logged, so polling does not
    // fill the log.
    if (Failing("MPEG_GetPlayState"))
        return -1;
    return Initialised() ? Fake.playState : -1;
}

// ----------------------------------------------------------------- settings

TARAMIL2_API void MPEG_SetOutputMode(int mode)
{
    if (Initialised() && SettingsAllowed())
        Fake.outputMode = mode;
}
TARAMIL2_API int MPEG_GetOutputMode(void) { return Fake.outputMode; }
TARAMIL2_API int MPEG_GetOutputDevice(void) { return Fake.outputMode; }
TARAMIL2_API void MPEG_SetInputMode(int mode)
{
    if (!Initialised())
        return;
    // Stricter than SettingsAllowed(): an opened file already blocks a change of the input mode.
    if (Fake.playState != PS_Ready) {
        Fake.lastError = ERR_Engine;
        return;
    }
    Fake.inputMode = mode;
}
TARAMIL2_API int MPEG_GetInputMode(void) { return Fake.inputMode; }
// Accepted in any state and dropped, without a log entry or an error.
TARAMIL2_API void MPEG_SetOutputDevice(int) {}
TARAMIL2_API void MPEG_SetAudioDevice(int device)
{
    if (Initialised() && SettingsAllowed())
        Fake.audioDevice = device;
}
TARAMIL2_API int MPEG_GetAudioDevice(void) { return Fake.audioDevice; }
TARAMIL2_API void MPEG_SetAudioBuffersize(unsigned int) {}
TARAMIL2_API void MPEG_SetAudioBuffers(unsigned int) {}
TARAMIL2_API int MPEG_GetAudioBuffersize(void) { return 4608; }
TARAMIL2_API int MPEG_GetAudioBuffers(void) { return 8; }
TARAMIL2_API void MPEG_SetPlayPriority(int) {}
TARAMIL2_API int MPEG_GetPlayPriority(void) { return 0; }
TARAMIL2_API void MPEG_SetScaleFactor(int) {}
TARAMIL2_API int MPEG_GetScaleFactor(void) { return 0; }
TARAMIL2_API void MPEG_SetEqualizer(int) {}
TARAMIL2_API bool MPEG_GetEqualizer(void) { return false; }
TARAMIL2_API void MPEG_SetEqualizerValue(int, int) {}
TARAMIL2_API float MPEG_GetEqualizerValue(int) { return 1.0f; }
TARAMIL2_API void MPEG_SetCallback(int, int, MPEG_BlockPlayedCallback) {}

// ----------------------------------------------------------------- stream information

TARAMIL2_API int MPEG_GetFrequency(void) { return 44100; }
TARAMIL2_API int MPEG_GetBitrate(void) { return 128000; }
TARAMIL2_API int MPEG_GetChannels(void) { return 0; }
TARAMIL2_API int MPEG_GetLayer(void) { return 3; }

TARAMIL2_API int MPEG_GetLength(void)
{
    if (!Initialised())
        return -1;
    // Relies on the order of the PS_ constants: the states with an open file must not sort below
    // PS_Opened.
    if (Fake.playState < PS_Opened) {
        Fake.lastError = ERR_Stream;
        return -1;
    }
    return Fake.lengthMs;
}

TARAMIL2_API int MPEG_GetPosition(void)
{
    if (!Initialised())
        return -1;
    // Unlike the length, the position without an open file is 0 and stores no error.
    return Fake.playState >= PS_Opened ? Fake.positionMs : 0;
}

TARAMIL2_API int MPEG_GetAudioBufferLoad(void) { return 0; }
TARAMIL2_API float MPEG_GetSubbandFloats(int) { return 0.0f; }

} // extern "C"
