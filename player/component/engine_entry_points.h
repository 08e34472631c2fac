// The engine functions the player binds by name at run time, in binding order.
//
// The player never links against libtaramil2: it loads the library by file name and
// looks every function up by its exported name. The public header is included only for
// its types and numbers; the pointer types below are checked against its declarations
// at compile time (see taramil_component.cpp), so a changed signature fails the build.
#ifndef ORVANE_ENGINE_ENTRY_POINTS_H
#define ORVANE_ENGINE_ENTRY_POINTS_H

#include "taramil2.h"

#include <cstddef>

// X(name, result type, parameter list, required). MPEG_GetChannels came later than the
// rest of the interface, so a library without it is still accepted; every other name
// must be present. MPEG_SetOutputDevice, MPEG_GetOutputDevice and MPEG_GetInputMode are
// exported by the engine but not bound.
#define ORVANE_ENGINE_ENTRY_POINTS(X)                                         \
    X(MPEG_Init, bool, (void), true)                                          \
    X(MPEG_Deinit, bool, (void), true)                                        \
    X(MPEG_Open, int, (void), true)                                           \
    X(MPEG_Close, int, (void), true)                                          \
    X(MPEG_Pause, bool, (void), true)                                         \
    X(MPEG_Play, int, (void), true)                                           \
    X(MPEG_Stop, int, (void), true)                                           \
    X(MPEG_Resume, bool, (void), true)                                        \
    X(MPEG_LastError, int, (void), true)                                      \
    X(MPEG_SetInputFilename, void, (const char *), true)                      \
    X(MPEG_GetInputFilename, const char *, (void), true)                      \
    X(MPEG_SetWAVFilename, void, (const char *), true)                        \
    X(MPEG_GetWAVFilename, const char *, (void), true)                        \
    X(MPEG_SetInputMode, void, (int), true)                                   \
    X(MPEG_SetOutputMode, void, (int), true)                                  \
    X(MPEG_GetOutputMode, int, (void), true)                                  \
    X(MPEG_GetPosition, int, (void), true)                                    \
    X(MPEG_GetPlayState, int, (void), true)                                   \
    X(MPEG_GetFrequency, int, (void), true)                                   \
    X(MPEG_GetBitrate, int, (void), true)                                     \
    X(MPEG_GetChannels, int, (void), false)                                   \
    X(MPEG_GetLayer, int, (void), true)                                       \
    X(MPEG_GetLength, int, (void), true)                                      \
    X(MPEG_GetAudioBuffers, int, (void), true)                                \
    X(MPEG_GetAudioBuffersize, int, (void), true)                             \
    X(MPEG_SetAudioBuffers, void, (unsigned int), true)                       \
    X(MPEG_SetAudioBuffersize, void, (unsigned int), true)                    \
    X(MPEG_SetAudioDevice, void, (int), true)                                 \
    X(MPEG_GetAudioDevice, int, (void), true)                                 \
    X(MPEG_GetPlayPriority, int, (void), true)                                \
    X(MPEG_SetPlayPriority, void, (int), true)                                \
    X(MPEG_Seek, bool, (unsigned int), true)                                  \
    X(MPEG_GetSubbandFloats, float, (int), true)                              \
    X(MPEG_GetAudioBufferLoad, int, (void), true)                             \
    X(MPEG_SetScaleFactor, void, (int), true)                                 \
    X(MPEG_GetScaleFactor, int, (void), true)                                 \
    X(MPEG_SetEqualizerValue, void, (int, int), true)                         \
    X(MPEG_GetEqualizerValue, float, (int), true)                             \
    X(MPEG_SetEqualizer, void, (int), true)                                   \
    X(MPEG_GetEqualizer, bool, (void), true)                                  \
    X(MPEG_SetCallback, void, (int, int, MPEG_BlockPlayedCallback), true)     \
    X(MPEG_GetEndOfStream, bool, (void), true)                                \
    X(MPEG_GetID3Tag, const MPEG_ID3Tag *, (void), true)

// One pointer per bound function; all null while no library is loaded. A user of the
// component may call the ones the component itself does not use (bitrate, layer,
// equaliser, ...) through TTaramil::EntryPoints() while the engine is loaded.
struct TEngineEntryPoints {
#define ORVANE_ENTRY_POINT_MEMBER(name, result, params, required) \
    result(TARAMIL2_CALL *name) params = nullptr;
    ORVANE_ENGINE_ENTRY_POINTS(ORVANE_ENTRY_POINT_MEMBER)
#undef ORVANE_ENTRY_POINT_MEMBER
};

struct TEngineEntryPointName {
    const char *Name;
    bool Required;
};

// The bound names in binding order, with whether each one is required.
inline constexpr TEngineEntryPointName kEngineEntryPointNames[] = {
#define ORVANE_ENTRY_POINT_NAME(name, result, params, required) {#name, required},
    ORVANE_ENGINE_ENTRY_POINTS(ORVANE_ENTRY_POINT_NAME)
#undef ORVANE_ENTRY_POINT_NAME
};

inline constexpr std::size_t kEngineEntryPointCount =
    sizeof(kEngineEntryPointNames) / sizeof(kEngineEntryPointNames[0]);
static_assert(kEngineEntryPointCount == 43, "the player binds 43 engine functions");

#endif
