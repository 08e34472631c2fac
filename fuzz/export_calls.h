// The calls the exports fuzz target makes, by number, and how its input is laid out.
// The seed corpus maker writes call sequences with the same numbers.
//
// Input layout: byte 0 gives the number of calls (modulo kMostCalls + 1); then two bytes
// per call, the call (modulo kCallCount) and its argument; the rest is the file the
// engine opens.
#pragma once

#include <cstdint>

namespace taramil::fuzz {

enum class ExportCall : uint8_t {
    kInit,               // MPEG_Init, then the output mode set to OP_None
    kDeinit,
    kOpen,
    kClose,
    kPlay,
    kStop,
    kPause,
    kResume,
    kSeek,               // argument: below 128 ten ms steps, else half-second steps
    kSetOutputMode,      // argument chooses OP_None, OP_WaveFile or a mode without output
    kSetInputMode,
    kSetInputFilename,   // the stream, a missing file, a folder or none
    kSetWavFilename,     // the WAV file, none, a folder or a file in a missing folder
    kSetAudioBuffersize,
    kSetAudioBuffers,
    kSetScaleFactor,
    kSetEqualizer,
    kSetEqualizerValue,
    kSetCallback,
    kSetPlayPriority,
    kSetAudioDevice,
    kGetters,            // every getter and read-out once
    kSleep,              // up to 3 ms
    kWaitForEnd,         // while playing, polls the end of the stream for up to 30 ms
    kCallCount
};

constexpr int kMostCalls = 32;

// Arguments of kSetOutputMode and kSetInputFilename / kSetWavFilename that the seeds use.
constexpr uint8_t kArgOutputNone = 0;
constexpr uint8_t kArgOutputWaveFile = 1;
constexpr uint8_t kArgTheFile = 0;

}  // namespace taramil::fuzz
