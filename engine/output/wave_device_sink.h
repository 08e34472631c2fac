// The sound-device sink: PCM blocks queued on a wave output device, at most
// engine->audioBuffers in flight, which paces decoding to real time.
#pragma once

#include <cstdint>
#include <memory>

namespace taramil {

struct EngineState;

class WaveDeviceSink {
public:
    // Opens device engine->audioDevice at engine->frequency. Returns null and records
    // ERR_Output when there is no device or it cannot be opened.
    static std::unique_ptr<WaveDeviceSink> Open(EngineState *engine);
    ~WaveDeviceSink();

    int Write(const uint8_t *data, uint32_t count);
    void Pause();
    void Restart();
    void Reset();
    void Drain();
    uint32_t Load();
    void Close();
};

}  // namespace taramil
