// Layer I: per frame the allocation and scale factors, then twelve time slots of one
// code per allocated subband (384 samples per channel).
#include <algorithm>
#include <cstring>

#include "layer12/layer12_steps.h"
#include "layer12/sample_bits.h"

namespace taramil {

namespace {

// The codes of one time slot, in the order of the allocation.
void PlanLayer1Codes(Layer1Side &side) {
    const auto &ScaleMultipliers = Layer12Tables::Get().ScaleMultipliers;
    const int channels = side.channels;
    int codes = 0;
    for (int sb = 0; sb < 32; ++sb) {
        // From the bound up, two channels share one code, so the inner loop runs once and the
        // entry is marked with channel 2.
        const bool joint = channels == 2 && sb >= side.bound;
        for (int ch = 0; ch < (joint ? 1 : channels); ++ch) {
            const int n = side.allocation[sb * channels + ch];
            if (n == 0) continue;
            Layer1Code &c = side.codes[codes++];
            c.bits = n + 1;
            // With n = 2 the codes are 3 bits wide and the offset is -3: codes 0..6 become -3..3,
            // and row 3 of the multipliers (2/7) scales them to -6/7..6/7 before the scale factor.
            c.offset = 1 - (1 << n);
            c.subband = uint8_t(sb);
            c.channel = uint8_t(joint ? 2 : ch);
            c.factor[0] = ScaleMultipliers[n + 1][side.scale[ch][sb]];
            c.factor[1] = joint ? ScaleMultipliers[n + 1][side.scale[1][sb]] : 0.0f;
        }
    }
    side.codeCount = codes;
}

}  // namespace

void ReadLayer1Allocation(BitReader &in, const FrameHeader &h, Layer1Side &side) {
    const int channels = h.channelCount == 1 ? 1 : 2;
    // A bound of 32 means no subband is joint; the clamp keeps a header value outside 0..32 from
    // shifting the split beyond the 32 subbands.
    const int bound = channels == 2 ? std::clamp(int(h.jsBound), 0, 32) : 32;
    side.channels = channels;
    side.bound = bound;

    uint32_t bits = 0;
    if (channels == 1) {
        for (int sb = 0; sb < 32; ++sb) {
            side.allocation[sb] = int32_t(in.ReadBits(4));
            if (side.allocation[sb]) bits += uint32_t(side.allocation[sb]) + 1;
        }
        // The scale factors follow the allocations of all subbands, so this needs a second loop. A
        // subband without an allocation has no scale bits in the stream and gets index 63, the
        // silent column.
        for (int sb = 0; sb < 32; ++sb)
            side.scale[0][sb] = side.allocation[sb] ? uint8_t(in.ReadBits(6)) : 63;
        side.slotBits = bits;
        PlanLayer1Codes(side);
        return;
    }

    for (int sb = 0; sb < 32; ++sb) {
        if (sb < bound) {
            side.allocation[2 * sb] = int32_t(in.ReadBits(4));
            side.allocation[2 * sb + 1] = int32_t(in.ReadBits(4));
            for (int ch = 0; ch < 2; ++ch)
                if (side.allocation[2 * sb + ch]) bits += uint32_t(side.allocation[2 * sb + ch]) + 1;
        } else {
            // The one allocation is stored for both channels so that the scale loop below reads a
            // factor for each, but its sample bits count once because the channels share the code.
            side.allocation[2 * sb] = side.allocation[2 * sb + 1] = int32_t(in.ReadBits(4));
            if (side.allocation[2 * sb]) bits += uint32_t(side.allocation[2 * sb]) + 1;
        }
    }
    // Both channels of a joint subband carry their own scale factor.
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            side.scale[ch][sb] = side.allocation[2 * sb + ch] ? uint8_t(in.ReadBits(6)) : 63;
    side.slotBits = bits;
    // Planning comes last because it combines the allocations with the scale indices.
    PlanLayer1Codes(side);
}

void DequantizeLayer1Slot(BitReader &reader, const Layer1Side &side, float fraction[2][32]) {
    SampleBits in(reader);
    // Only allocated subbands are written below; the others must not keep values from the previous
    // slot.
    std::memset(fraction, 0, size_t(side.channels) * sizeof fraction[0]);
    for (int i = 0; i < side.codeCount; ++i) {
        const Layer1Code &c = side.codes[i];
        // An allocation of n means codes of n + 1 bits; code - 2^n + 1 centres them.
        const float v = float(int32_t(in.Read(c.bits)) + c.offset);
        if (c.channel == 2) {
            fraction[0][c.subband] = v * c.factor[0];
            fraction[1][c.subband] = v * c.factor[1];
        } else {
            fraction[c.channel][c.subband] = v * c.factor[0];
        }
    }
    in.Store(reader);
}

void DecodeLayer1Frame(const FrameHeader &h, BitReader &in, Synthesizer &synth, FramePcm &pcm) {
    // Taken before the side data is read, so that the allocation and scale bits count against the
    // frame too.
    const FrameBitBudget budget(in, h);
    Layer1Side side;
    ReadLayer1Allocation(in, h, side);

    float fraction[2][32];
    for (int slot = 0; slot < 12; ++slot) {
        // A slot that does not fit leaves the cursor where it is, and every slot needs the same
        // number of bits, so all later slots are silent as well. The frame still yields its twelve
        // slots.
        if (budget.Fits(in, side.slotBits))
            DequantizeLayer1Slot(in, side, fraction);
        else
            std::memset(fraction, 0, sizeof fraction);
        synth.Slot(side.channels, fraction[0], fraction[1], pcm.SlotOutput());
        pcm.AfterSlot(Synthesizer::kOutputStep);
    }
}

}  // namespace taramil
