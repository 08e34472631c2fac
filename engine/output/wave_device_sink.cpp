// STUB (sound device).
#include "output/wave_device_sink.h"
#include "api/engine_state.h"
namespace taramil {
std::unique_ptr<WaveDeviceSink> WaveDeviceSink::Open(EngineState *engine) {
    engine->SetError(ERR_Output);
    return nullptr;
}
WaveDeviceSink::~WaveDeviceSink() = default;
int WaveDeviceSink::Write(const uint8_t *, uint32_t) { return -1; }
void WaveDeviceSink::Pause() {}
void WaveDeviceSink::Restart() {}
void WaveDeviceSink::Reset() {}
void WaveDeviceSink::Drain() {}
uint32_t WaveDeviceSink::Load() { return 0; }
void WaveDeviceSink::Close() {}
}  // namespace taramil
