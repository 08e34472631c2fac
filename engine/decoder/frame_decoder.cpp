#include "decoder/frame_decoder.h"

#include "layer12/layer12_steps.h"

namespace taramil {

DecodedFrame FrameDecoder::DecodeFrame(const FrameHeader &h, BitReader &bits) {
    DecodedFrame frame;
    m_pcm.Clear();
    if (h.hasCrc) bits.ReadBits(16);  // the CRC word is not checked
    switch (h.layer) {
    case 3:
        frame.sound = m_layer3.DecodeFrame(h, bits, m_synth, m_pcm, m_readout);
        frame.subbandReadout = m_readout;
        break;
    case 2: DecodeLayer2Frame(h, bits, m_synth, m_pcm); frame.sound = true; break;
    case 1: DecodeLayer1Frame(h, bits, m_synth, m_pcm); frame.sound = true; break;
    default: break;
    }
    frame.pcm = m_pcm.Bytes();
    return frame;
}

}  // namespace taramil
