// The decoder context: one per open stream. It turns frames into PCM: it owns the
// Layer III decoder with its tables and working state, and the polyphase synthesis with
// its history and volume window. Each call returns the frame's PCM to the caller, who
// decides where it goes (blocks for a sink, a host's buffer). Nothing of it is shared
// with another decoder, so any number of decoders may run at once on different threads.
#pragma once

#include <cstdint>
#include <span>

#include "input/bit_reader.h"
#include "input/frame_header.h"
#include "layer3/layer3_decoder.h"
#include "synthesis/frame_pcm.h"
#include "synthesis/synthesizer.h"

namespace taramil {

// What one frame gave.
struct DecodedFrame {
    // False when the frame gave no sound (a corrupt Layer III frame, an unknown layer).
    bool sound = false;
    // 16-bit stereo PCM, interleaved, little-endian: 4 bytes per sample frame. Valid
    // until the next decode. A Layer III frame that failed part way keeps the time slots
    // it made.
    std::span<const uint8_t> pcm;
    // Layer III only: the subband-0 sample of channel 0 in each of the 18 time slots of
    // the frame's last granule; null for the other layers.
    const float *subbandReadout = nullptr;
    // With window sums asked for (FrameDecoder::SetSumsOutput): the synthesis's sums of
    // the frame instead of `pcm` (whose bytes are then not written, only counted), two
    // floats per stereo frame, full scale 32768. Valid until the next decode.
    std::span<const float> sums;
};

class FrameDecoder {
public:
    static constexpr int kReadoutSlots = 18;

    FrameDecoder() = default;
    FrameDecoder(const FrameDecoder &) = delete;
    FrameDecoder &operator=(const FrameDecoder &) = delete;

    // Decodes the frame that the reader has just put into `bits` (the cursor at its
    // first data byte): skips the CRC word (never checked) and decodes by layer.
    DecodedFrame DecodeFrame(const FrameHeader &h, BitReader &bits);

    // Window sums instead of 16-bit samples in the frames that follow (see
    // DecodedFrame::sums): for float output, taken before any rounding or clipping.
    void SetSumsOutput(bool on) { m_sumsOn = on; }

    // The volume factor (32768 = unity); the synthesis window is rebuilt only when it
    // changes.
    void SetVolume(int32_t scaleFactor) {
        if (scaleFactor != m_synth.ScaleFactor()) m_synth.BuildSynthTables(scaleFactor);
    }
    int32_t Volume() const { return m_synth.ScaleFactor(); }
    // Gains per channel and subband for the frames that follow; null turns them off.
    void SetEqualizer(const float (*gains)[32]) { m_synth.SetEqualizer(gains); }

    // A playback starts from silence: the Layer III overlap and the synthesis history
    // go back to their state at creation.
    void ClearHistory() {
        m_layer3.ClearOverlap();
        m_synth.ClearHistory();
    }
    // Builds the per-decoder tables anew, as a newly created decoder would have them;
    // the working state carries on.
    void RebuildTables() { m_layer3.RebuildTables(); }

    const Layer3Decoder &Layer3() const { return m_layer3; }
    const Synthesizer &Synth() const { return m_synth; }

private:
    Layer3Decoder m_layer3;
    Synthesizer m_synth;
    FramePcm m_pcm;
    bool m_sumsOn = false;
    alignas(16) float m_sums[FramePcm::kMaxSlots * Synthesizer::kSumsStep] = {};
    float m_readout[kReadoutSlots] = {};
};

}  // namespace taramil
