// STUB (Layers I and II).
#include "layer3/frame_decoder.h"
namespace taramil {
void FrameDecoder::DecodeLayer1Frame(FrameHeader &) {}
void FrameDecoder::DecodeLayer2Frame(FrameHeader &) {}
}  // namespace taramil
