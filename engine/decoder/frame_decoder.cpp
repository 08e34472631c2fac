#include "decoder/frame_decoder.h"

#include "layer12/layer12_steps.h"

namespace taramil {

bool FrameDecoder::DecodeFrame(const FrameHeader &h, BitReader &bits) {
    if (!m_stage.Allocated()) return false;
    if (h.hasCrc) bits.ReadBits(16);  // the CRC word is not checked
    switch (h.layer) {
    case 3: return m_layer3.DecodeFrame(h, bits, m_synth, m_stage, m_readout);
    case 2: DecodeLayer2Frame(h, bits, m_synth, m_stage); return true;
    case 1: DecodeLayer1Frame(h, bits, m_synth, m_stage); return true;
    default: return false;
    }
}

}  // namespace taramil
