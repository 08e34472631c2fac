// The decoder context: one per open stream. It turns frames into PCM: it owns the
// Layer III decoder with its tables and working state, the polyphase synthesis with its
// history and volume window, and the PCM staging block, which it hands to the linked
// sink whenever it is full. Nothing of it is shared with another decoder, so any number
// of decoders may run at once on different threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "input/bit_reader.h"
#include "input/frame_header.h"
#include "layer3/layer3_decoder.h"
#include "output/pcm_stage.h"
#include "synthesis/synthesizer.h"

namespace taramil {

class FrameDecoder {
public:
    FrameDecoder() = default;
    FrameDecoder(const FrameDecoder &) = delete;
    FrameDecoder &operator=(const FrameDecoder &) = delete;

    // Decodes the frame that the reader has just put into `bits` (the cursor at its
    // first data byte): skips the CRC word (never checked) and decodes by layer. False
    // when the frame gave no sound (a corrupt Layer III frame) or no staging block is
    // allocated.
    bool DecodeFrame(const FrameHeader &h, BitReader &bits);

    // The staging block: `blockSize` bytes of PCM are handed on at a time.
    bool AllocateBlock(uint32_t blockSize) { return m_stage.Allocate(blockSize); }
    void ReleaseBlock() { m_stage.Release(); }
    PcmStage &Stage() { return m_stage; }
    // Where full blocks go; null keeps them nowhere (they are dropped at the flush).
    void SetSink(BlockSink *sink) { m_stage.SetSink(sink); }
    // Hands the staged PCM to the sink and empties the block. False when dropped.
    bool FlushBlock() { return m_stage.Flush(); }
    // Forgets the staged PCM (it belongs to a position that playback has left).
    void DiscardStaged() { m_stage.Discard(); }

    // The volume factor (32768 = unity); the synthesis window is rebuilt only when it
    // changes.
    void SetVolume(int32_t scaleFactor) {
        if (scaleFactor != m_synth.ScaleFactor()) m_synth.BuildSynthTables(scaleFactor);
    }
    int32_t Volume() const { return m_synth.ScaleFactor(); }
    // Gains per channel and subband for the frames that follow; null turns them off.
    void SetEqualizer(const float (*gains)[32]) { m_synth.SetEqualizer(gains); }
    // 18 entries that receive the subband-0 sample of channel 0 of every time slot of
    // each Layer III granule; null for none.
    void SetReadout(std::atomic<float> *readout) { m_readout = readout; }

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
    PcmStage m_stage;
    std::atomic<float> *m_readout = nullptr;
};

}  // namespace taramil
