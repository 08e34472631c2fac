/*
 * Turns one frame into PCM or window sums: both outputs are prepared first, then the header's
 * layer picks the decoder that fills them.
 */
#include "decoder/frame_decoder.h"

#include <iterator>

#include "layer12/layer12_steps.h"

namespace taramil {

DecodedFrame FrameDecoder::DecodeFrame(const FrameHeader &h, BitReader &bits) {
    DecodedFrame frame;
    m_pcm.Clear();
    // Set for every frame, so a SetSumsOutput call takes effect from the next one.
    m_synth.SumsTo(m_sumsOn ? m_sums : nullptr, m_sumsOn ? uint32_t(std::size(m_sums)) : 0);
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
    if (m_sumsOn) frame.sums = {m_sums, m_synth.SumsFill()};
    return frame;
}

}  // namespace taramil
