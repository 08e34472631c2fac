// A narrow wave output device: what the engine's sound-device sink needs and nothing more.
//
// Device N is opened with a PCM format and a completion notification; blocks of PCM are
// queued on it and played in order; each block comes back through the notification once
// the device has consumed all of its bytes, or when the queue is reset. The header is
// backend-neutral; one backend source file implements it per platform: SDL2 audio on
// Linux (wave_out_sdl.cpp), the system's wave output on Windows (wave_out_winmm.cpp),
// and no device at all for programs that only write files (wave_out_none.cpp).
#pragma once

#include <cstdint>

namespace taramil::platform {

// Interleaved linear PCM: 8-bit unsigned or 16-bit signed little-endian samples.
struct WaveFormat {
    uint32_t samplesPerSecond = 44100;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    // The caller's blocks, in frames (0: not said). A backend that plays in buffers of
    // its own keeps them no longer than one block, so that what it holds ahead of the
    // speaker is no more than the caller's queue of blocks.
    uint32_t blockFrames = 0;
};

// One block of PCM handed to the device. The caller owns it and keeps it, and the bytes
// it points to, alive and unchanged from WaveOutWrite until the device reports it done.
struct WaveBlock {
    const uint8_t *data = nullptr;
    uint32_t length = 0;    // bytes
    void *user = nullptr;   // the caller's own word; the device never touches it

    // Owned by the device while the block is queued.
    WaveBlock *next = nullptr;
    uint32_t played = 0;    // bytes consumed so far
};

// Completion notification: the device has finished with the block (played it through,
// or dropped it in a reset). Runs on the backend's audio thread, or on the thread that
// calls WaveOutReset. It must not call any WaveOut* function itself; it may take the
// caller's own locks, as long as no WaveOut* call is made while holding them other than
// WaveOutWrite.
using WaveDoneFn = void (*)(void *context, WaveBlock *block);

enum class WaveResult {
    Ok = 0,
    NoDevice,      // no such device number, or no audio output on this machine
    BadFormat,     // the format cannot be played
    Failed,        // the backend refused the call
    StillPlaying,  // close refused: blocks are still queued
};

struct WaveOut;  // an open device; the backend defines it

// Number of output devices; 0 when the machine has no usable audio output. When the
// backend can play but cannot list its devices, it reports one: device 0, the default.
uint32_t WaveOutDeviceCount();

// Opens device `number` (0 is the first device) for `format`. The device starts running
// with an empty queue, playing silence until the first block arrives.
WaveResult WaveOutOpen(WaveOut **device, uint32_t number, const WaveFormat &format,
                       WaveDoneFn done, void *context);

// Appends the block to the queue. A block of length 0 comes back together with the
// block ahead of it.
WaveResult WaveOutWrite(WaveOut *device, WaveBlock *block);

// Pause holds the queue where it is and plays silence; Restart continues from there.
WaveResult WaveOutPause(WaveOut *device);
WaveResult WaveOutRestart(WaveOut *device);

// Stops playback and hands every queued block back through the notification; they are
// all back when the call returns Ok. Failed when blocks the device's thread took are
// still on their way back after the backend's bound (their notification held up): they
// come back later. A paused device stays paused.
WaveResult WaveOutReset(WaveOut *device);

// Bytes of the queued blocks the device has played since it was opened or last reset
// (silence it played while the queue ran dry or while paused does not count). How
// recent that is depends on the backend: SDL counts what its audio thread has taken for
// its next buffer (about 46 ms ahead of the speaker), the system's wave output reports
// its own play position. Not to be called from the completion notification.
uint64_t WaveOutPlayedBytes(WaveOut *device);

// Closes the device and frees `device`. Refused with StillPlaying while any block is
// queued or still on its way back; the device then stays open and keeps playing.
// No other call on the same device may run at the same time as the close. Waits for the
// system's close within a bound: one the system holds up longer is finished behind the
// caller's back (no notification comes after Ok all the same).

WaveResult WaveOutClose(WaveOut *device);

// Diagnostics: devices open in this process right now; the most blocks that were queued
// on one device at once since the last call (which starts the count again); the sample
// rate the last device was opened with (0 before the first).
uint32_t WaveOutOpenDevices();
uint32_t WaveOutTakeQueuePeak();
uint32_t WaveOutLastRate();
// Diagnostics since the last call of each (which starts the count again): devices
// opened; underruns, the times a device asked for sound while its queue was empty and
// it was not paused, after it had played a block (the end of a stream, where the queue
// runs dry for good, counts once).
uint32_t WaveOutTakeOpens();
uint32_t WaveOutTakeUnderruns();

}  // namespace taramil::platform
