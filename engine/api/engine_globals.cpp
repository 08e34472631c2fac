// Definitions of the engine's module-level objects (one engine per process).
#include "api/engine_state.h"
#include "api/playback.h"

namespace taramil {

EngineState *Engine = nullptr;
std::atomic<int32_t> NoEngineError{ERR_None};
FrameHeader Header;
InputStream *Stream = nullptr;
FrameDecoder *Decoder = nullptr;
OutputBuffer *Output = nullptr;

std::atomic<float> EqualizerGains[2][32];
std::atomic<float> SubbandReadout[18];
std::atomic<bool> PauseRequest{false};
std::atomic<bool> StopRequest{false};

PlaybackControl Playback;

}  // namespace taramil
