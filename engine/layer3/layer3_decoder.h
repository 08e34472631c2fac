// The Layer III frame decoder: side information, main data from the bit reservoir, then
// per granule the spectra, stereo, filterbank and synthesis of 18 time slots. It owns
// the working state of one stream: the spectra, the subband samples and the filterbank
// overlap that carries from granule to granule.
#pragma once

#include <cstdint>

#include "input/bit_reader.h"
#include "input/frame_header.h"
#include "layer3/granule.h"
#include "layer3/hybrid_filterbank.h"
#include "layer3/layer3_tables.h"
#include "synthesis/frame_pcm.h"
#include "synthesis/synthesizer.h"

namespace taramil {

class Layer3Decoder {
public:
    Layer3Decoder() = default;
    Layer3Decoder(const Layer3Decoder &) = delete;
    Layer3Decoder &operator=(const Layer3Decoder &) = delete;

    // Decodes the frame at the cursor of `in` (the side information, after any CRC word)
    // through `synth`, appending its time slots to `pcm`. When `readout` is not null, its
    // 18 entries receive the subband-0 sample of channel 0 of every time slot. False for a frame that gives
    // no sound: a corrupt side information skips the frame whole, and a granule whose
    // data runs past its bit count ends the frame there.
    bool DecodeFrame(const FrameHeader &h, BitReader &in, Synthesizer &synth, FramePcm &pcm,
                     float *readout);

    // Forgets the overlap of every granule decoded so far, so that the next granule
    // starts from silence instead of adding the tail of another file or position.
    void ClearOverlap();
    // Builds the per-decoder tables anew.
    void RebuildTables() { m_tables.Build(); }

    const Layer3DecoderTables &Tables() const { return m_tables; }
    const ChannelOverlap &Overlap(int channel) const { return m_overlap[channel]; }

private:
    Layer3DecoderTables m_tables;
    alignas(32) float m_spectrum[2][576] = {};          // requantised lines per channel
    alignas(32) float m_subbandSamples[2][18][32] = {}; // [channel][time slot][subband]
    ChannelOverlap m_overlap[2];
};

}  // namespace taramil
