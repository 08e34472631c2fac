// The output sink the staging block is handed to: the sound device (OP_WaveMapper), a
// RIFF WAV file (OP_WaveFile), or nothing (every other mode).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "output/pcm_stage.h"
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
    // Called on the writer's thread with a copy of each block the device has played;
    // null for none.
    MPEG_BlockPlayedCallback callback = nullptr;
    // Waits for the device end at once when this turns true (a stop); null: never.
    const std::atomic<bool> *stop = nullptr;
};

class OutputBuffer final : public BlockSink {
public:
    // Creates the sink for `settings`. Null when the device or file cannot be opened or
    // memory runs out; `error` then holds the engine error code (ERR_Output or
    // ERR_Memory).
    static std::unique_ptr<OutputBuffer> Open(const OutputSettings &settings, int32_t &error);
    ~OutputBuffer() override;

    // Returns false when the block is dropped (modes without output drop every block).
    // A failure to write is kept for TakeError.
    bool WriteBlock(const uint8_t *data, uint32_t count) override;
    void Pause();
    void Restart();
    void Reset();     // the device discards every queued block
    void Drain();     // waits until the device has played every queued block
    void WaitForRoom();  // waits until a device could take one more block now
    uint32_t Load();  // device queue fill level in percent
    void Close();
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
    // The stream time, in ms, of the audio the sound device has played. False for the
    // other sinks, and when the device is closed.
    bool PlayedMs(uint32_t &ms);
    // Ends a wait of the writer for the device at once, so it sees a stop request.
    void Wake();

    // The engine error code of the last failure since the previous call (ERR_Output,
    // or ERR_Memory when a device block could not be allocated), or ERR_None.
    int32_t TakeError();

    int32_t mode = 0;

private:
    OutputBuffer() = default;
    std::unique_ptr<WavFileSink> m_wav;
    std::unique_ptr<WaveDeviceSink> m_device;
    bool m_closed = false;
};

}  // namespace taramil
