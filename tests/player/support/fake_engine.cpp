// A stand-in for libtaramil2 that the player's tests load in place of the real engine.
//
// It exports the engine's functions with the engine's signatures (the public header is
// included, so a signature mismatch fails to compile), keeps a play state, logs every
// call with its interesting arguments, and answers what the test scripts through the
// Fake_* control functions. Nothing is decoded or played: position, length, end of
// stream and the tag are whatever the test sets.
//
// Two ways of acting, chosen with Fake_SetEngineRules:
//   scripted (the default)  every call does what it is asked and keeps quiet about calls
//                            out of order; a test sets the play state directly and reads
//                            the exact sequence of calls. The component's tests use it.
//   engine rules             the engine's own rules about which call is allowed in which
//                            play state, with the codes it stores when they are broken;
//                            an input file is read from disk, and a file that cannot be
//                            read is "opened" with error 5 and no stream, as the engine
//                            does. The window tests use it.
//
// Scripted failures come in two kinds: Fake_FailCall(name, code) leaves the code behind
// on every call of that name while the call goes on (as the engine records an error and
// carries on); Fake_FailNext(name, code) makes only the next call of that name fail
// outright, with its failure result and no effect.
//
// Variants of the library are built from this one file:
//   FAKE_WITHOUT_GET_CHANNELS  leaves out MPEG_GetChannels (optional for the player)
//   FAKE_WITHOUT_SET_CALLBACK  leaves out MPEG_SetCallback (required by the player)
#include "taramil2.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The engine's default volume: unity gain.
constexpr int kUnityScaleFactor = 32768;

struct FakeState {
    bool engineRules = false;
    bool initialised = false;
    bool initSucceeds = true;
    int initFailureCode = ERR_None;
    int playState = PS_None;
    int lastError = ERR_None;
    int playResult = 0;
    int inputMode = IP_MPEG;
    int outputMode = OP_WaveMapper;
    int audioDevice = 0;
    int scaleFactor = kUnityScaleFactor;
    // The equaliser: on or off, and each subband's value (100 x its gain).
    bool equalizerOn = false;
    int equalizerValues[32] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                               100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                               100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    MPEG_BlockPlayedCallback callback = nullptr;
    // The texts the engine holds, exactly the caller's pointers (never copied).
    const char *inputName = nullptr;
    // Named while playing or paused: the file to follow the playing one.
    const char *nextName = nullptr;
    const char *wavName = nullptr;
    // With engine rules: the open file could be read. Without a stream the position,
    // the length and the rest of the stream's read-outs fail with code 5.
    bool hasStream = false;
    int lengthMs = 0;
    int positionMs = 0;
    bool endOfStream = false;
    bool hasTag = false;
    unsigned char tag[128] = {};
    std::map<std::string, int> lastingFailures; // Fake_FailCall
    std::map<std::string, int> nextFailures;    // Fake_FailNext
};

FakeState Fake;
std::vector<std::string> CallLog;

void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));

void Log(const char *format, ...)
{
    char entry[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(entry, sizeof entry, format, args);
    va_end(args);
    CallLog.emplace_back(entry);
}

// Leaves the lasting code scripted for this call, if any. Returns false when the test
// asked this one call to fail outright; its code is then stored.
bool Enter(const char *name)
{
    if (const auto lasting = Fake.lastingFailures.find(name); lasting != Fake.lastingFailures.end())
        Fake.lastError = lasting->second;
    if (const auto next = Fake.nextFailures.find(name); next != Fake.nextFailures.end()) {
        Fake.lastError = next->second;
        Fake.nextFailures.erase(next);
        return false;
    }
    return true;
}

// With engine rules: a call before MPEG_Init (or after MPEG_Deinit) stores code 6.
bool Initialised()
{
    if (!Fake.engineRules || Fake.initialised)
        return true;
    Fake.lastError = ERR_NotInitialised;
    return false;
}

// With engine rules: settings are taken with no file open or a stopped one only.
bool SettingsAllowed()
{
    if (!Fake.engineRules || Fake.playState == PS_Ready || Fake.playState == PS_Opened)
        return true;
    Fake.lastError = ERR_Engine;
    return false;
}

// With engine rules: the call needs one of the given play states, else code 3.
bool InState(int first, int last)
{
    if (Fake.playState >= first && Fake.playState <= last)
        return true;
    if (Fake.engineRules)
        Fake.lastError = ERR_Engine;
    return false;
}

// With engine rules: the stream's read-outs need a readable open file, else code 5.
bool StreamReadable()
{
    if (!Fake.engineRules || Fake.hasStream)
        return true;
    Fake.lastError = ERR_Stream;
    return false;
}

bool FileReadable(const char *name)
{
    struct stat info {};
    return name != nullptr && stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// --- Control ------------------------------------------------------------------------------

FAKE_EXPORT void Fake_Reset(void)
{
    Fake = FakeState();
    CallLog.clear();
}
FAKE_EXPORT void Fake_SetEngineRules(int on) { Fake.engineRules = on != 0; }
FAKE_EXPORT void Fake_FailCall(const char *name, int code) { Fake.lastingFailures[name] = code; }
FAKE_EXPORT void Fake_FailNext(const char *name, int code) { Fake.nextFailures[name] = code; }
FAKE_EXPORT void Fake_ClearFailures(void)
{
    Fake.lastingFailures.clear();
    Fake.nextFailures.clear();
}
FAKE_EXPORT void Fake_SetInitResult(int succeeds, int code)
{
    Fake.initSucceeds = succeeds != 0;
    Fake.initFailureCode = code;
}
FAKE_EXPORT void Fake_SetPlayState(int state) { Fake.playState = state; }
FAKE_EXPORT int Fake_PlayState(void) { return Fake.playState; }
FAKE_EXPORT void Fake_SetPlayResult(int result) { Fake.playResult = result; }
FAKE_EXPORT void Fake_SetPosition(int ms) { Fake.positionMs = ms; }
FAKE_EXPORT void Fake_SetLength(int ms) { Fake.lengthMs = ms; }
FAKE_EXPORT void Fake_SetEndOfStream(int ended) { Fake.endOfStream = ended != 0; }
FAKE_EXPORT void Fake_SetTag(const void *block128)
{
    Fake.hasTag = block128 != nullptr;
    if (Fake.hasTag)
        std::memcpy(Fake.tag, block128, sizeof Fake.tag);
}
FAKE_EXPORT int Fake_OutputMode(void) { return Fake.outputMode; }
FAKE_EXPORT int Fake_ScaleFactor(void) { return Fake.scaleFactor; }
FAKE_EXPORT int Fake_EqualizerOn(void) { return Fake.equalizerOn; }
FAKE_EXPORT int Fake_EqualizerValue(int band)
{
    return band >= 1 && band <= 32 ? Fake.equalizerValues[band - 1] : -1;
}
// Plays the engine's part of a finished block: the host's callback, if one is set,
// receives a copy of Bytes bytes of 16-bit stereo PCM at Frequency Hz. False when none
// is set.
FAKE_EXPORT int Fake_PlayBlock(const void *pcm, unsigned int bytes, unsigned int frequency)
{
    if (Fake.callback == nullptr)
        return 0;
    std::vector<unsigned char> copy(static_cast<const unsigned char *>(pcm),
                                    static_cast<const unsigned char *>(pcm) + bytes);
    int bits = 16;
    int channels = 2;
    unsigned int rate = frequency;
    unsigned int size = bytes;
    Fake.callback(copy.data(), &bits, &channels, &rate, &size);
    return 1;
}
FAKE_EXPORT int Fake_LogCount(void) { return static_cast<int>(CallLog.size()); }
FAKE_EXPORT const char *Fake_LogEntry(int index)
{
    return index >= 0 && index < static_cast<int>(CallLog.size()) ? CallLog[index].c_str() : "";
}
FAKE_EXPORT void Fake_ClearLog(void) { CallLog.clear(); }
FAKE_EXPORT const char *Fake_HeldInputFilename(void) { return Fake.inputName; }
FAKE_EXPORT const char *Fake_HeldWAVFilename(void) { return Fake.wavName; }
FAKE_EXPORT int Fake_EngineExists(void) { return Fake.initialised; }
FAKE_EXPORT const char *Fake_NextInputFilename(void) { return Fake.nextName; }
// The next file's first sample is heard: it becomes the input file, from position 0.
FAKE_EXPORT int Fake_HearNext(void)
{
    if (!Fake.nextName)
        return 0;
    Fake.inputName = Fake.nextName;
    Fake.nextName = nullptr;
    Fake.positionMs = 0;
    return 1;
}

// --- Life cycle ---------------------------------------------------------------------------

TARAMIL2_API bool TARAMIL2_CALL MPEG_Init(void)
{
    Log("MPEG_Init");
    if (!Enter("MPEG_Init"))
        return false;
    if (!Fake.initSucceeds) {
        Fake.lastError = Fake.initFailureCode;
        return false;
    }
    Fake.initialised = true;
    Fake.playState = PS_Ready;
    Fake.lastError = ERR_None;
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Deinit(void)
{
    Log("MPEG_Deinit");
    if (!Initialised())
        return false;
    Fake.initialised = false;
    Fake.playState = PS_None;
    Fake.inputName = nullptr;
    Fake.nextName = nullptr;
    Fake.wavName = nullptr;
    Fake.hasStream = false;
    return true;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_LastError(void)
{
    Log("MPEG_LastError");
    const int code = Fake.lastError;
    Fake.lastError = ERR_None;
    return code;
}

// --- File and tag -------------------------------------------------------------------------

TARAMIL2_API void TARAMIL2_CALL MPEG_SetInputFilename(const char *name)
{
    // While a file plays the name is the one to follow it, as in the real engine: logged
    // apart from the names of files opened.
    const bool next = Fake.playState == PS_Playing || Fake.playState == PS_Paused;
    Log(next ? "MPEG_SetInputFilename(%s) [next]" : "MPEG_SetInputFilename(%s)", name ? name : "<null>");
    if (!Enter("MPEG_SetInputFilename") || !Initialised())
        return;
    if (next) {
        Fake.nextName = name;
        return;
    }
    if (!SettingsAllowed())
        return;
    // A refused name leaves the engine with the text it held before.
    if (Fake.lastError == ERR_None)
        Fake.inputName = name;
}

TARAMIL2_API const char *TARAMIL2_CALL MPEG_GetInputFilename(void)
{
    Log("MPEG_GetInputFilename");
    return Fake.inputName;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetWAVFilename(const char *name)
{
    Log("MPEG_SetWAVFilename(%s)", name ? name : "<null>");
    if (!Enter("MPEG_SetWAVFilename") || !Initialised() || !SettingsAllowed())
        return;
    if (Fake.lastError == ERR_None)
        Fake.wavName = name;
}

TARAMIL2_API const char *TARAMIL2_CALL MPEG_GetWAVFilename(void)
{
    Log("MPEG_GetWAVFilename");
    return Fake.wavName;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_Open(void)
{
    Log("MPEG_Open");
    if (!Enter("MPEG_Open") || !Initialised())
        return -1;
    if (Fake.playState != PS_Ready) {
        if (Fake.engineRules) {
            Fake.lastError = ERR_Engine;
            return -1;
        }
        return 0;
    }
    Fake.playState = PS_Opened;
    Fake.hasStream = true;
    if (!Fake.engineRules)
        return 0;
    Fake.positionMs = 0;
    Fake.endOfStream = false;
    if (!FileReadable(Fake.inputName)) {
        // As the engine does: the file is "open" without a stream, and says so once.
        Fake.hasStream = false;
        Fake.lastError = ERR_Stream;
    }
    return 0;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_Close(void)
{
    Log("MPEG_Close");
    if (!Enter("MPEG_Close") || !Initialised())
        return -1;
    if (Fake.engineRules && Fake.playState >= PS_Playing) {
        Fake.lastError = ERR_Engine;
        return -1;
    }
    if (Fake.playState < PS_Opened)
        return -1;
    Fake.playState = PS_Ready;
    Fake.hasStream = false;
    return 0;
}

TARAMIL2_API const MPEG_ID3Tag *TARAMIL2_CALL MPEG_GetID3Tag(void)
{
    Log("MPEG_GetID3Tag");
    if (!Enter("MPEG_GetID3Tag"))
        return nullptr;
    return Fake.hasTag ? reinterpret_cast<const MPEG_ID3Tag *>(Fake.tag) : nullptr;
}

// --- Transport ----------------------------------------------------------------------------

TARAMIL2_API int TARAMIL2_CALL MPEG_Play(void)
{
    Log("MPEG_Play");
    if (!Enter("MPEG_Play") || !Initialised() || !InState(PS_Opened, PS_Opened))
        return -1;
    if (Fake.engineRules && Fake.outputMode != OP_WaveMapper && Fake.outputMode != OP_WaveFile) {
        Fake.lastError = ERR_Output;
        return -1;
    }
    if (Fake.playResult == 0) {
        Fake.playState = PS_Playing;
        if (Fake.engineRules)
            Fake.endOfStream = false;
    }
    return Fake.playResult;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_Stop(void)
{
    Log("MPEG_Stop");
    if (!Enter("MPEG_Stop") || !Initialised() || !InState(PS_Playing, PS_Paused))
        return -1;
    Fake.playState = PS_Opened;
    Fake.nextName = nullptr;
    if (Fake.engineRules)
        Fake.positionMs = 0;
    return 0;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Pause(void)
{
    Log("MPEG_Pause");
    if (!Enter("MPEG_Pause") || !Initialised() || !InState(PS_Playing, PS_Playing))
        return false;
    Fake.playState = PS_Paused;
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Resume(void)
{
    Log("MPEG_Resume");
    if (!Enter("MPEG_Resume") || !Initialised() || !InState(PS_Paused, PS_Paused))
        return false;
    Fake.playState = PS_Playing;
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Seek(unsigned int milliseconds)
{
    Log("MPEG_Seek(%u)", milliseconds);
    if (!Enter("MPEG_Seek") || !Initialised())
        return false;
    if (Fake.engineRules && !InState(PS_Playing, PS_Playing))
        return false;
    Fake.positionMs = static_cast<int>(milliseconds);
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_GetEndOfStream(void)
{
    Log("MPEG_GetEndOfStream");
    if (!Enter("MPEG_GetEndOfStream") || !Initialised())
        return false;
    // A playing file without a stream has nothing more to give.
    if (Fake.engineRules && !Fake.hasStream && Fake.playState >= PS_Playing)
        return true;
    return Fake.endOfStream;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetPlayState(void)
{
    Log("MPEG_GetPlayState");
    if (!Enter("MPEG_GetPlayState") || !Initialised())
        return -1;
    return Fake.playState;
}

// --- Settings -----------------------------------------------------------------------------

TARAMIL2_API void TARAMIL2_CALL MPEG_SetOutputMode(int mode)
{
    Log("MPEG_SetOutputMode(%d)", mode);
    if (Enter("MPEG_SetOutputMode") && Initialised() && SettingsAllowed())
        Fake.outputMode = mode;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetOutputMode(void)
{
    Log("MPEG_GetOutputMode");
    return Fake.outputMode;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetOutputDevice(void)
{
    Log("MPEG_GetOutputDevice");
    return Fake.outputMode;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetInputMode(int mode)
{
    Log("MPEG_SetInputMode(%d)", mode);
    if (!Enter("MPEG_SetInputMode") || !Initialised())
        return;
    // The input mode is taken with no file open only.
    if (Fake.engineRules && Fake.playState != PS_Ready) {
        Fake.lastError = ERR_Engine;
        return;
    }
    Fake.inputMode = mode;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetInputMode(void)
{
    Log("MPEG_GetInputMode");
    return Fake.inputMode;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetOutputDevice(int device)
{
    Log("MPEG_SetOutputDevice(%d)", device);
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetAudioDevice(int device)
{
    Log("MPEG_SetAudioDevice(%d)", device);
    if (Enter("MPEG_SetAudioDevice") && Initialised() && SettingsAllowed())
        Fake.audioDevice = device;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioDevice(void)
{
    Log("MPEG_GetAudioDevice");
    return Fake.audioDevice;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetAudioBuffersize(unsigned int bytes)
{
    Log("MPEG_SetAudioBuffersize(%u)", bytes);
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetAudioBuffers(unsigned int count)
{
    Log("MPEG_SetAudioBuffers(%u)", count);
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioBuffersize(void)
{
    Log("MPEG_GetAudioBuffersize");
    return 16384;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioBuffers(void)
{
    Log("MPEG_GetAudioBuffers");
    return 12;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetPlayPriority(int priority)
{
    Log("MPEG_SetPlayPriority(%d)", priority);
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetPlayPriority(void)
{
    Log("MPEG_GetPlayPriority");
    return 0;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetScaleFactor(int factor)
{
    Log("MPEG_SetScaleFactor(%d)", factor);
    if (!Enter("MPEG_SetScaleFactor") || !Initialised())
        return;
    // The engine takes any factor of 1 or more, in every state.
    if (factor < 1) {
        Fake.lastError = ERR_Engine;
        return;
    }
    Fake.scaleFactor = factor;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetScaleFactor(void)
{
    Log("MPEG_GetScaleFactor");
    return Fake.scaleFactor;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetEqualizer(int on)
{
    Log("MPEG_SetEqualizer(%d)", on);
    Fake.equalizerOn = on != 0;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_GetEqualizer(void)
{
    Log("MPEG_GetEqualizer");
    return Fake.equalizerOn;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetEqualizerValue(int band, int value)
{
    Log("MPEG_SetEqualizerValue(%d,%d)", band, value);
    if (band >= 1 && band <= 32)
        Fake.equalizerValues[band - 1] = value;
}

// The gain as the engine keeps it: the whole number value / 100.
TARAMIL2_API float TARAMIL2_CALL MPEG_GetEqualizerValue(int band)
{
    Log("MPEG_GetEqualizerValue(%d)", band);
    if (band < 1 || band > 32)
        return 0.0f;
    return static_cast<float>(Fake.equalizerValues[band - 1] / 100);
}

#if !defined(FAKE_WITHOUT_SET_CALLBACK)
TARAMIL2_API void TARAMIL2_CALL MPEG_SetCallback(int kind, int enable,
                                                 MPEG_BlockPlayedCallback callback)
{
    Log("MPEG_SetCallback(%d,%d,%s)", kind, enable, callback ? "function" : "none");
    if (kind == 0)
        Fake.callback = (enable & 0xFF) ? callback : nullptr;
}
#endif

// --- Stream information -------------------------------------------------------------------

TARAMIL2_API int TARAMIL2_CALL MPEG_GetFrequency(void)
{
    Log("MPEG_GetFrequency");
    return 44100;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetBitrate(void)
{
    Log("MPEG_GetBitrate");
    return 128000;
}

#if !defined(FAKE_WITHOUT_GET_CHANNELS)
TARAMIL2_API int TARAMIL2_CALL MPEG_GetChannels(void)
{
    Log("MPEG_GetChannels");
    return 1;
}
#endif

TARAMIL2_API int TARAMIL2_CALL MPEG_GetLayer(void)
{
    Log("MPEG_GetLayer");
    return 3;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetLength(void)
{
    Log("MPEG_GetLength");
    if (!Enter("MPEG_GetLength") || !Initialised())
        return -1;
    if (Fake.engineRules && Fake.playState < PS_Opened) {
        Fake.lastError = ERR_Stream;
        return -1;
    }
    if (!StreamReadable())
        return -1;
    return Fake.lengthMs;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetPosition(void)
{
    Log("MPEG_GetPosition");
    if (!Enter("MPEG_GetPosition") || !Initialised())
        return -1;
    if (Fake.engineRules && Fake.playState < PS_Opened)
        return 0;
    if (!StreamReadable())
        return -1;
    return Fake.positionMs;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioBufferLoad(void)
{
    Log("MPEG_GetAudioBufferLoad");
    return 0;
}

TARAMIL2_API float TARAMIL2_CALL MPEG_GetSubbandFloats(int index)
{
    Log("MPEG_GetSubbandFloats(%d)", index);
    return 0.0f;
}
