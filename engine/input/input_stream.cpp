// STUB (engine core).
#include "input/input_stream.h"
#include "api/engine_state.h"
namespace taramil {
InputStream::InputStream(EngineState *e) : engine(e) {}
InputStream::~InputStream() {}
int InputStream::ReadFrame(FrameHeader &) { return 0; }
uint32_t InputStream::FrameCount(const FrameHeader &) const { return 0; }
uint32_t InputStream::LengthMs(const FrameHeader &) const { return 0; }
uint32_t InputStream::PositionMs(const FrameHeader &, const EngineState &) const { return 0; }
bool InputStream::SeekMs(FrameHeader &, uint32_t) { return false; }
uint32_t InputStream::Bitrate(const FrameHeader &) const { return 0; }
void InputStream::Rewind() {}
bool InputStream::ReadWord32(uint32_t &) { return false; }
const uint8_t *InputStream::GetTag() { return nullptr; }
void InputStream::RestoreReservoir(int) {}
}  // namespace taramil
