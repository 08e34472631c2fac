// A scripted stand-in for libtaramil2, built only for the component's tests.
//
// It exports the engine's functions with the engine's signatures (the public header is
// included, so a signature mismatch fails to compile), keeps a simple play state, logs
// every call with its interesting arguments, and answers what the test scripts through
// the Fake_* control functions. Variants of the library are built from this one file:
//   FAKE_WITHOUT_GET_CHANNELS  leaves out MPEG_GetChannels (optional for the player)
//   FAKE_WITHOUT_SET_CALLBACK  leaves out MPEG_SetCallback (required by the player)
#include "taramil2.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// C linkage keeps each name unmangled, so it can be looked up by its plain text with dlsym, and
// default visibility keeps it exported even when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Calls past this count are dropped, so a test that lets many calls pile up has to clear the log
// before it relies on new entries.
constexpr int kLogCapacity = 512;
// This includes the terminating zero: an entry longer than 95 characters, such as one holding a
// long file name, is cut there.
constexpr int kLogEntryBytes = 96;
constexpr int kFailureSlots = 16;

// One scripted answer: the engine function's exact name, at most 47 characters plus the
// terminator, and the code that Enter leaves when that function is called.
struct ScriptedFailure {
    char name[48];
    int code;
};

int g_engineExists = 0;
int g_playState = PS_None;
// The pending error code. Functions that call Enter may set it, and MPEG_LastError hands it out
// and clears it.
int g_lastError = ERR_None;
// When this is zero, MPEG_Init refuses and leaves g_initFailureCode as the pending error.
int g_initSucceeds = 1;
int g_initFailureCode = ERR_None;
// What MPEG_Play returns from the opened state; a value other than 0 also keeps the state from
// moving to playing.
int g_playResult = 0;
int g_position = 0;
int g_length = 0;
int g_endOfStream = 0;
int g_hasTag = 0;
unsigned char g_tag[128];
// The caller's own pointer, not a copy of the text. Reading it later shows whether the caller kept
// the text alive, which a copy would hide.
const char *g_inputFilename = nullptr;
const char *g_wavFilename = nullptr;
ScriptedFailure g_failures[kFailureSlots];
int g_failureCount = 0;
char g_log[kLogCapacity][kLogEntryBytes];
int g_logCount = 0;

// The attribute makes the compiler check each call's arguments against its format string, where
// argument 1 is the format and the values start at argument 2.
void Log(const char *format, ...) __attribute__((format(printf, 1, 2)));

void Log(const char *format, ...)
{
    if (g_logCount >= kLogCapacity)
        return;
    va_list args;
    va_start(args, format);
    // vsnprintf ends the entry with a zero even when it cuts the text, so Fake_LogEntry can hand
    // out the slot as a plain string.
    std::vsnprintf(g_log[g_logCount], kLogEntryBytes, format, args);
    va_end(args);
    ++g_logCount;
}

// The code this call leaves, when the test scripted one for its name.
void Enter(const char *name)
{
    // Without a match the pending error stays as it was, including one left by an earlier call and
    // not read yet. A scripted code of 0 does match and clears it. A script is not used up: it
    // applies on each call of that name until it is replaced or cleared.
    for (int i = 0; i < g_failureCount; ++i)
        if (std::strcmp(g_failures[i].name, name) == 0)
            g_lastError = g_failures[i].code;
}

} // namespace

// --- Control ------------------------------------------------------------------------------

FAKE_EXPORT void Fake_Reset(void)
{
    // Puts the state back to its starting values. Texts of old log entries and scripted names stay
    // in their arrays, but with both counts at 0 nothing reads them.
    g_engineExists = 0;
    g_playState = PS_None;
    g_lastError = ERR_None;
    g_initSucceeds = 1;
    g_initFailureCode = ERR_None;
    g_playResult = 0;
    g_position = 0;
    g_length = 0;
    g_endOfStream = 0;
    g_hasTag = 0;
    std::memset(g_tag, 0, sizeof g_tag);
    g_inputFilename = nullptr;
    g_wavFilename = nullptr;
    g_failureCount = 0;
    g_logCount = 0;
}

FAKE_EXPORT void Fake_FailCall(const char *name, int code)
{
    // Scripting a name again replaces its code in place, so each name holds one slot. Scripting
    // MPEG_Play with 2 and then with 1 leaves a single entry with code 1.
    for (int i = 0; i < g_failureCount; ++i) {
        if (std::strcmp(g_failures[i].name, name) == 0) {
            g_failures[i].code = code;
            return;
        }
    }
    // With all 16 slots taken, a further new name is ignored without notice, while names already
    // present can still be changed.
    if (g_failureCount == kFailureSlots)
        return;
    // The name is cut to fit its slot and stays terminated. Enter compares whole names, so one
    // that had been cut would not match its function.
    std::snprintf(g_failures[g_failureCount].name, sizeof g_failures[0].name, "%s", name);
    g_failures[g_failureCount].code = code;
    ++g_failureCount;
}

// Forgets the scripts only; a code already left in g_lastError stays until MPEG_LastError reads it
// or another call overwrites it.
FAKE_EXPORT void Fake_ClearFailures(void) { g_failureCount = 0; }
// The code matters only together with succeeds == 0, since a successful MPEG_Init sets the pending
// error to ERR_None.
FAKE_EXPORT void Fake_SetInitResult(int succeeds, int code)
{
    g_initSucceeds = succeeds;
    g_initFailureCode = code;
}
// Sets the state directly, with no log entry and no check, so a test can start from paused without
// going through open, play and pause.
FAKE_EXPORT void Fake_SetPlayState(int state) { g_playState = state; }
FAKE_EXPORT void Fake_SetPlayResult(int result) { g_playResult = result; }
FAKE_EXPORT void Fake_SetPosition(int ms) { g_position = ms; }
FAKE_EXPORT void Fake_SetLength(int ms) { g_length = ms; }
FAKE_EXPORT void Fake_SetEndOfStream(int ended) { g_endOfStream = ended; }
FAKE_EXPORT void Fake_SetTag(const void *block128)
{
    // A null block withdraws the tag. Otherwise 128 bytes are copied, so the test's block need not
    // outlive this call.
    g_hasTag = block128 != nullptr;
    if (g_hasTag)
        std::memcpy(g_tag, block128, sizeof g_tag);
}
FAKE_EXPORT int Fake_LogCount(void) { return g_logCount; }
FAKE_EXPORT const char *Fake_LogEntry(int index)
{
    // An index outside the log gives an empty text rather than null. The pointer leads into the
    // log itself, so once the log is cleared, later calls overwrite what it shows.
    return index >= 0 && index < g_logCount ? g_log[index] : "";
}
FAKE_EXPORT void Fake_ClearLog(void) { g_logCount = 0; }
// The control functions do not write to the log, so looking at the held names leaves the recorded
// calls as they are.
FAKE_EXPORT const char *Fake_HeldInputFilename(void) { return g_inputFilename; }
FAKE_EXPORT const char *Fake_HeldWAVFilename(void) { return g_wavFilename; }
FAKE_EXPORT int Fake_EngineExists(void) { return g_engineExists; }

// --- The engine's functions ---------------------------------------------------------------

TARAMIL2_API bool TARAMIL2_CALL MPEG_Init(void)
{
    Log("MPEG_Init");
    // A refused start leaves the play state and g_engineExists untouched; the reason is then
    // available through MPEG_LastError.
    if (!g_initSucceeds) {
        g_lastError = g_initFailureCode;
        return false;
    }
    g_engineExists = 1;
    g_playState = PS_Ready;
    g_lastError = ERR_None;
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Deinit(void)
{
    // Both held name pointers are dropped here, after which the fake no longer refers to the
    // caller's texts. The function does not consult the scripts, so it leaves no error code of its
    // own.
    Log("MPEG_Deinit");
    g_engineExists = 0;
    g_playState = PS_None;
    g_inputFilename = nullptr;
    g_wavFilename = nullptr;
    return true;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_LastError(void)
{
    Log("MPEG_LastError");
    // Reading clears the code: after a failure with code 5 the first call returns 5 and the next
    // returns ERR_None.
    const int code = g_lastError;
    g_lastError = ERR_None;
    return code;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetInputFilename(const char *name)
{
    Log("MPEG_SetInputFilename(%s)", name ? name : "<null>");
    Enter("MPEG_SetInputFilename");
    // The name is taken only when no error is pending after Enter. With code 3 scripted the
    // previous pointer stays held, so the caller has to keep the older text alive after a refusal.
    // An unread error from an earlier call blocks the name in the same way.
    if (g_lastError == ERR_None)
        g_inputFilename = name;
}

TARAMIL2_API const char *TARAMIL2_CALL MPEG_GetInputFilename(void)
{
    Log("MPEG_GetInputFilename");
    return g_inputFilename;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetWAVFilename(const char *name)
{
    Log("MPEG_SetWAVFilename(%s)", name ? name : "<null>");
    Enter("MPEG_SetWAVFilename");
    // Follows the same rule as the input name: a pending error leaves the earlier pointer in
    // place.
    if (g_lastError == ERR_None)
        g_wavFilename = name;
}

TARAMIL2_API const char *TARAMIL2_CALL MPEG_GetWAVFilename(void)
{
    Log("MPEG_GetWAVFilename");
    return g_wavFilename;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_Open(void)
{
    Log("MPEG_Open");
    Enter("MPEG_Open");
    // A scripted failure does not hold the state back. With code 5 scripted the state still goes
    // from ready to opened and the result is still 0, so the caller learns of the failure through
    // MPEG_LastError and has to close before opening anew. From other states the state stays.
    if (g_playState == PS_Ready)
        g_playState = PS_Opened;
    return 0;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_Close(void)
{
    Log("MPEG_Close");
    Enter("MPEG_Close");
    // Relies on the order of the state values: opened, playing and paused are at or above
    // PS_Opened and can be closed, while lower states are refused with -1.
    if (g_playState < PS_Opened)
        return -1;
    g_playState = PS_Ready;
    return 0;
}

TARAMIL2_API const MPEG_ID3Tag *TARAMIL2_CALL MPEG_GetID3Tag(void)
{
    Log("MPEG_GetID3Tag");
    Enter("MPEG_GetID3Tag");
    // The raw bytes are handed out as the tag structure without checking their marker, so a test
    // can supply a block that is no tag and see whether the caller notices.
    return g_hasTag ? reinterpret_cast<const MPEG_ID3Tag *>(g_tag) : nullptr;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_Play(void)
{
    Log("MPEG_Play");
    Enter("MPEG_Play");
    if (g_playState != PS_Opened)
        return -1;
    // Result and error code are scripted separately. With result 0 and code 2 the state becomes
    // playing although MPEG_LastError then reports 2; with result -1 the state stays opened.
    if (g_playResult == 0)
        g_playState = PS_Playing;
    return g_playResult;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_Stop(void)
{
    Log("MPEG_Stop");
    Enter("MPEG_Stop");
    // Playing and paused both pass this test. The state returns to opened, not ready, so the file
    // still needs MPEG_Close.
    if (g_playState < PS_Playing)
        return -1;
    g_playState = PS_Opened;
    return 0;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Pause(void)
{
    Log("MPEG_Pause");
    Enter("MPEG_Pause");
    if (g_playState != PS_Playing)
        return false;
    g_playState = PS_Paused;
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Resume(void)
{
    Log("MPEG_Resume");
    Enter("MPEG_Resume");
    if (g_playState != PS_Paused)
        return false;
    g_playState = PS_Playing;
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_Seek(unsigned int milliseconds)
{
    Log("MPEG_Seek(%u)", milliseconds);
    Enter("MPEG_Seek");
    // The position jumps at once and in any state; a caller that must not seek while paused has to
    // check that itself, and the log shows whether it did.
    g_position = static_cast<int>(milliseconds);
    return true;
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_GetEndOfStream(void)
{
    Log("MPEG_GetEndOfStream");
    Enter("MPEG_GetEndOfStream");
    // Nothing in the fake ends the stream by itself; the flag changes through Fake_SetEndOfStream
    // and Fake_Reset.
    return g_endOfStream != 0;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetPlayState(void)
{
    Log("MPEG_GetPlayState");
    Enter("MPEG_GetPlayState");
    return g_playState;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetOutputMode(int mode)
{
    // The mode is recorded in the log but not stored, so MPEG_GetOutputMode answers 0 whatever was
    // set.
    Log("MPEG_SetOutputMode(%d)", mode);
    Enter("MPEG_SetOutputMode");
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetOutputMode(void)
{
    Log("MPEG_GetOutputMode");
    return 0;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetOutputDevice(void)
{
    Log("MPEG_GetOutputDevice");
    return 0;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetInputMode(int mode)
{
    Log("MPEG_SetInputMode(%d)", mode);
    Enter("MPEG_SetInputMode");
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetInputMode(void)
{
    Log("MPEG_GetInputMode");
    return 0;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetOutputDevice(int device)
{
    Log("MPEG_SetOutputDevice(%d)", device);
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetAudioDevice(int device)
{
    Log("MPEG_SetAudioDevice(%d)", device);
    Enter("MPEG_SetAudioDevice");
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioDevice(void)
{
    Log("MPEG_GetAudioDevice");
    return 0;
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
    // Like most getters from here on, this is a fixed answer that the matching setter does not
    // change.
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
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetScaleFactor(void)
{
    Log("MPEG_GetScaleFactor");
    return 32768;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetEqualizer(int on)
{
    Log("MPEG_SetEqualizer(%d)", on);
}

TARAMIL2_API bool TARAMIL2_CALL MPEG_GetEqualizer(void)
{
    Log("MPEG_GetEqualizer");
    return false;
}

TARAMIL2_API void TARAMIL2_CALL MPEG_SetEqualizerValue(int band, int value)
{
    Log("MPEG_SetEqualizerValue(%d,%d)", band, value);
}

TARAMIL2_API float TARAMIL2_CALL MPEG_GetEqualizerValue(int band)
{
    Log("MPEG_GetEqualizerValue(%d)", band);
    return 1.0f;
}

#if !defined(FAKE_WITHOUT_SET_CALLBACK)
TARAMIL2_API void TARAMIL2_CALL MPEG_SetCallback(int kind, int enable,
                                                 MPEG_BlockPlayedCallback callback)
{
    // The callback is neither kept nor called; the log tells only whether one was given.
    Log("MPEG_SetCallback(%d,%d,%s)", kind, enable, callback ? "function" : "none");
}
#endif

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
    Enter("MPEG_GetLength");
    return g_length;
}

TARAMIL2_API int TARAMIL2_CALL MPEG_GetPosition(void)
{
    Log("MPEG_GetPosition");
    Enter("MPEG_GetPosition");
    // Playing does not advance the position; it moves when a test sets it or when MPEG_Seek is
    // called.
    return g_position;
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
