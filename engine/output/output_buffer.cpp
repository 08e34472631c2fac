// STUB (engine core).
#include "output/output_buffer.h"
#include "output/wave_device_sink.h"
#include "layer3/frame_decoder.h"
namespace taramil {
class WavFileSink {};
bool AllocatePcmBlock(uint32_t) { return false; }
void ReleasePcmBlock() {}
std::unique_ptr<OutputBuffer> OutputBuffer::Open(EngineState *) { return nullptr; }
OutputBuffer::~OutputBuffer() = default;
int OutputBuffer::Write(const uint8_t *, uint32_t) { return -1; }
void OutputBuffer::Pause() {}
void OutputBuffer::Restart() {}
void OutputBuffer::Reset() {}
void OutputBuffer::Drain() {}
uint32_t OutputBuffer::Load() { return 0; }
void OutputBuffer::Close() {}
void FrameDecoder::FlushBlock() { PcmFill = 0; }
}  // namespace taramil
