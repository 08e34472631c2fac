// The output sink the staging block is handed to: the sound device (OP_WaveMapper), a
// RIFF WAV file (OP_WaveFile), or nothing (every other mode).
//
// A sink belongs to one thread (the playback thread while a stream plays) and never
// waits itself: its owner asks HasRoom and Drained and waits for the sink's notification
// (a block finished on the device) together with whatever else it waits for.
#pragma once

#include <cstdint>
#include <memory>

#include "output/output_result.h"
#include "taramil2.h"

namespace taramil {

class WavFileSink;
class WaveDeviceSink;

// What a sink is opened with. Taken at the open: nothing of it changes while it plays.
struct OutputSettings {
    int32_t mode = OP_WaveMapper;      // TOutmode
    const char *wavFilename = nullptr; // borrowed from the host (OP_WaveFile)
    uint32_t frequency = 44100;        // Hz
    int32_t channels = 2;
    int32_t bitsPerSample = 16;
    int32_t device = 0;                // sound device number (OP_WaveMapper)
    uint32_t blockSize = 16384;        // bytes per PCM block
    uint32_t blockCount = 12;          // most blocks queued on the device at once
    // Called on the owner's thread with a copy of each block the device has played;
    // null for none.
    MPEG_BlockPlayedCallback callback = nullptr;
    // Told on the device's thread whenever a block has finished.
    OutputNotify notify;
    // PCM bytes the stream is expected to give (0: not known): a WAV file expected to
    // pass 1 GiB is written with room for 64-bit sizes (see WavFileSink).
    uint64_t expectedBytes = 0;
};

class OutputBuffer final {
public:
    // Creates the sink for `settings`. Null when the device or file cannot be opened or
    // memory runs out; `error` then tells which.
    static std::unique_ptr<OutputBuffer> Open(const OutputSettings &settings, OutputResult &error);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Hands on a block; never waits (the sound device queues it even when HasRoom is
    // false). False when the block is dropped (modes without output drop every block);
    // a failure to write is kept for TakeError.
    bool WriteBlock(const uint8_t *data, uint32_t count);
    // The sound device has fewer than the block count queued (always true for the
    // others): a block written now paces playback to real time.
    bool HasRoom() const;
    // The sound device has played every queued block (always true for the others).
    bool Drained() const;
    void Pause();
    void Restart();
    void Reset();     // the device discards every queued block
    uint32_t Load();  // device queue fill level in percent
    // Completes a WAV file; the device discards what is still queued (drain first to
    // hear it). Nothing waits for a buffer period.
    void Close();
    // Closes the sink of a playback that never started: a WAV file is removed.
    void Discard();
    // The blocks from now on are at `hz` (the stream changed its sampling rate). True
    // when the sink goes on with them: a WAV file converts them to its own rate, a mode
    // without output has nothing to change. False for the sound device, which must be
    // opened anew at the new rate.
    bool FollowRate(uint32_t hz);
    // Reports the block the device finished last to the host's callback (see
    // WaveDeviceSink::ReportPlayed); nothing for the other sinks.
    void ReportPlayed();
    // The stream time, in ms, of the first block written after the open or the last
    // reset (sound device only; the others keep no time).
    void SetOrigin(uint32_t ms);
    // Moves that time by `ms` (a position learnt to be off by as much).
    void ShiftOrigin(int32_t ms);
    // The stream time, in ms, of the audio the sound device has played. False for the
    // other sinks, and when the device is closed.
    bool PlayedMs(uint32_t &ms);
    // The stream changes after the bytes written so far and `heldBytes` more that the
    // owner still holds: what follows is of a stream whose time starts at `originMs`.
    // True when the sound device will tell when it gets there (JoinHeard); false for
    // the other sinks, where nothing waits to be heard.
    bool MarkJoin(uint64_t heldBytes, uint32_t originMs);
    // The device has begun to play the stream after the mark (its time, from then on,
    // counts from the mark's origin). True as well without a mark.
    bool JoinHeard();

    // The last failure since the previous call (a write, a completion, a device block
    // that could not be allocated), or kOk.
    OutputResult TakeError();

    int32_t mode = 0;

private:
    OutputBuffer() = default;
    std::unique_ptr<WavFileSink> m_wav;
    std::unique_ptr<WaveDeviceSink> m_device;
    bool m_closed = false;
    bool m_closeFailed = false;  // the device refused its close (kept for TakeError)
};

}  // namespace taramil
