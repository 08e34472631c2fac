// STUB (Layer III).
#include "layer3/frame_decoder.h"
#include "layer12/layer12_tables.h"
namespace taramil {
FrameDecoder::FrameDecoder(EngineState *e, OutputBuffer *o, InputStream *s) {
    SetLinks(e, o, s);
    BuildLayer12Tables();
}
void FrameDecoder::DecodeLayer3Frame(FrameHeader &) {}
}  // namespace taramil
