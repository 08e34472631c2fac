// The playback thread and what the transport exports share with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace taramil {

struct EngineState;

// Guards the Output reference while the playback thread may replace the sink (a change
// of sampling frequency): the host takes it to reach the sink during playback.
extern std::mutex OutputLock;

// The volume factor the synthesis tables were last built with.
extern std::atomic<int32_t> BuiltScaleFactor;

// Builds the synthesis tables for a volume factor and remembers it.
void RebuildSynthTables(int32_t scaleFactor);

// Replaces Decoder by a fresh decoder context linked to the engine, Output and Stream.
// False, with ERR_Engine recorded, when it cannot be built (the old one stays).
bool RenewDecoder(EngineState *engine);

// Empties the Layer III overlap and the synthesis history, so a playback does not begin
// with the sound of the previous one (another file, or where the last playback stopped).
void ClearDecoderHistory();

// Asks for a fresh decoder context: at once while no playback thread runs, otherwise
// the thread builds it before its next frame. False when it could not be built now.
bool RequestDecoderRenewal(EngineState *engine);

// Starts the playback thread (playState must already be PS_Playing). False when the
// platform refuses the thread.
bool StartPlaybackThread(EngineState *engine);

// Ends the playback thread if one was started: sets StopRequest while it runs, polls
// until it has finished, joins it and clears StopRequest. True when it was still
// running (reading, decoding or draining) at the call.
bool EndPlaybackThread();

// True from StartPlaybackThread until the thread has done its last access.
bool PlaybackThreadActive();

// Closes and releases the current sink, if any.
void ReleaseOutput();

}  // namespace taramil
