// The playback thread and what the transport exports share with it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "output/output_buffer.h"

namespace taramil {

struct EngineState;

// The playback thread and what the host's calls share with it besides the two flags.
struct PlaybackControl {
    std::thread thread;
    // True from the thread's start until its last access to the engine.
    std::atomic<bool> active{false};
    // The decoder's per-instance tables are due to be built again; the thread does it
    // before its next frame.
    std::atomic<bool> renewalPending{false};
    // Guards the Output reference while the playback thread may replace the sink (a
    // change of sampling frequency): the host takes it to reach the sink during playback.
    std::mutex outputLock;
    // Held over each frame's read and decode, and over a seek: a seek on the host's
    // thread never moves the stream, the slots or the bit cursor under a frame.
    std::mutex streamLock;
    // Seeks waiting for streamLock: the thread lets them have it before its next frame
    // (a mutex alone may hand it back to the thread frame after frame).
    std::atomic<int32_t> seeksWaiting{0};
    // Seeks that moved the stream: one arriving while the end of the file plays out sends
    // the thread back to reading frames instead of ending the stream.
    std::atomic<uint32_t> seeksDone{0};
    // The thread sleeps on `wake` while parked (until a resume or a stop) and while seeks
    // wait for the stream (until the last of them is done, or a stop).
    std::mutex wakeMutex;
    std::condition_variable wake;
};
extern PlaybackControl Playback;

// Tells a parked or waiting playback thread that PauseRequest or StopRequest changed.
void WakePlaybackThread();

// The stream time, in ms, at the start of frame number `frames` (counted from 0), by
// the header read last: where the audio of the next frame starts when `frames` frames
// have been read.
uint32_t StreamTimeMs(uint32_t frames);

// What a sink for the engine's current settings is opened with.
OutputSettings OutputSettingsOf(const EngineState *engine);

// Gives Decoder fresh per-decoder tables: at once while no playback thread runs,
// otherwise the thread does it before its next frame.
void RequestDecoderRenewal();

// Starts the playback thread (playState must already be PS_Playing). False when the
// platform refuses the thread.
bool StartPlaybackThread(EngineState *engine);

// Ends the playback thread if one was started: sets StopRequest while it runs, wakes
// it from any wait, joins it and clears StopRequest. True when it was still
// running (reading, decoding or draining) at the call. Never called on the playback
// thread itself.
bool EndPlaybackThread();

// Closes and releases the current sink, if any; a failure to complete it (a WAV file)
// is recorded in the engine.
void ReleaseOutput(EngineState *engine);

// Records the error the sink kept since the last look, if any: as the error of the
// current export, or as the playback thread's error (kept until the host reads it).
void TakeOutputError(EngineState *engine, OutputBuffer *sink, bool onPlaybackThread = false);

}  // namespace taramil
