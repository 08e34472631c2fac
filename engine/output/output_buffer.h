// The PCM staging block and the output sink it is handed to: the sound device
// (OP_WaveMapper), a RIFF WAV file (OP_WaveFile), or nothing (every other mode).
#pragma once

#include <cstdint>
#include <memory>

namespace taramil {

struct EngineState;
class WavFileSink;
class WaveDeviceSink;

// Bytes one time slot adds to the staging block (32 stereo 16-bit sample frames).
constexpr uint32_t kSlotBytes = 128;

// Staging block of the open file: audioBuffersize bytes plus room for one time slot,
// and the bytes written into it so far. The slot that brings the fill to or past
// audioBuffersize is written whole before the block is handed on, so a size that is
// not a multiple of 128 never makes a decoder write past the block.
extern uint8_t *PcmBlock;
extern uint32_t PcmFill;
extern uint32_t PcmBlockSize;  // the audioBuffersize PcmBlock was allocated for

// Allocates / releases PcmBlock for the engine's audioBuffersize (false on failure).
bool AllocatePcmBlock(uint32_t audioBuffersize);
void ReleasePcmBlock();

class OutputBuffer {
public:
    // Creates the sink for engine->outputMode at engine->frequency. Returns null when
    // the device or file cannot be opened; the sink has then recorded ERR_Output.
    static std::unique_ptr<OutputBuffer> Open(EngineState *engine);
    ~OutputBuffer();

    // Returns count, or -1 when the block is dropped (modes without output always -1).
    int Write(const uint8_t *data, uint32_t count);
    void Pause();
    void Restart();
    void Reset();     // the device discards every queued block
    void Drain();     // waits until the device has played every queued block
    void WaitForRoom();  // waits until a device could take one more block now
    uint32_t Load();  // device queue fill level in percent
    void Close();

    int32_t mode = 0;

private:
    OutputBuffer() = default;
    std::unique_ptr<WavFileSink> m_wav;
    std::unique_ptr<WaveDeviceSink> m_device;
    bool m_closed = false;
};

// The current sink, or null while not playing.
extern OutputBuffer *Output;

}  // namespace taramil
