// Definitions of the engine's module-level objects (one engine per process).
#include <chrono>
#include <thread>

#include "api/engine_state.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "layer3/frame_decoder.h"
#include "output/output_buffer.h"

namespace taramil {

EngineState *Engine = nullptr;
std::atomic<int32_t> NoEngineError{ERR_None};
FrameHeader Header;
InputStream *Stream = nullptr;
FrameDecoder *Decoder = nullptr;
OutputBuffer *Output = nullptr;
uint8_t *PcmBlock = nullptr;
uint32_t PcmFill = 0;

std::atomic<float> EqualizerGains[2][32];
std::atomic<float> SubbandReadout[18];
std::atomic<bool> PauseRequest{false};
std::atomic<bool> StopRequest{false};

void PollSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(kPollSleepMs)); }

}  // namespace taramil
