// Layer I: per frame the allocation and scale factors, then twelve time slots of one
// code per allocated subband (384 samples per channel).
#include <algorithm>
#include <cstring>

#include "layer12/layer12_steps.h"

namespace taramil {

void ReadLayer1Allocation(BitReader &in, const FrameHeader &h, Layer1Side &side) {
    const int channels = h.channelCount == 1 ? 1 : 2;
    const int bound = channels == 2 ? std::clamp(int(h.jsBound), 0, 32) : 32;
    side.channels = channels;
    side.bound = bound;

    uint32_t bits = 0;
    if (channels == 1) {
        for (int sb = 0; sb < 32; ++sb) {
            side.allocation[sb] = int32_t(in.ReadBits(4));
            if (side.allocation[sb]) bits += uint32_t(side.allocation[sb]) + 1;
        }
        for (int sb = 0; sb < 32; ++sb)
            side.scale[0][sb] = side.allocation[sb] ? uint8_t(in.ReadBits(6)) : 63;
        side.slotBits = bits;
        return;
    }

    for (int sb = 0; sb < 32; ++sb) {
        if (sb < bound) {
            side.allocation[2 * sb] = int32_t(in.ReadBits(4));
            side.allocation[2 * sb + 1] = int32_t(in.ReadBits(4));
            for (int ch = 0; ch < 2; ++ch)
                if (side.allocation[2 * sb + ch]) bits += uint32_t(side.allocation[2 * sb + ch]) + 1;
        } else {
            side.allocation[2 * sb] = side.allocation[2 * sb + 1] = int32_t(in.ReadBits(4));
            if (side.allocation[2 * sb]) bits += uint32_t(side.allocation[2 * sb]) + 1;
        }
    }
    // Both channels of a joint subband carry their own scale factor.
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            side.scale[ch][sb] = side.allocation[2 * sb + ch] ? uint8_t(in.ReadBits(6)) : 63;
    side.slotBits = bits;
}

void DequantizeLayer1Slot(BitReader &in, const Layer1Side &side, float fraction[2][32]) {
    const auto &ScaleMultipliers = Layer12Tables::Get().ScaleMultipliers;
    // An allocation of n means codes of n + 1 bits; code - 2^n + 1 centres them.
    auto value = [&in](int n) { return float(int32_t(in.ReadBits(n + 1)) - (1 << n) + 1); };
    const int channels = side.channels;
    for (int sb = 0; sb < side.bound; ++sb)
        for (int ch = 0; ch < channels; ++ch) {
            const int n = side.allocation[sb * channels + ch];
            fraction[ch][sb] = n ? value(n) * ScaleMultipliers[n + 1][side.scale[ch][sb]] : 0.0f;
        }
    for (int sb = side.bound; sb < 32; ++sb) {
        const int n = side.allocation[2 * sb];
        if (n == 0) {
            fraction[0][sb] = fraction[1][sb] = 0.0f;
            continue;
        }
        const float v = value(n);
        fraction[0][sb] = v * ScaleMultipliers[n + 1][side.scale[0][sb]];
        fraction[1][sb] = v * ScaleMultipliers[n + 1][side.scale[1][sb]];
    }
}

void DecodeLayer1Frame(const FrameHeader &h, BitReader &in, Synthesizer &synth, PcmStage &stage) {
    const FrameBitBudget budget(in, h);
    Layer1Side side;
    ReadLayer1Allocation(in, h, side);

    float fraction[2][32];
    for (int slot = 0; slot < 12; ++slot) {
        if (budget.Fits(in, side.slotBits))
            DequantizeLayer1Slot(in, side, fraction);
        else
            std::memset(fraction, 0, sizeof fraction);
        synth.Slot(side.channels, fraction[0], fraction[1], stage.SlotOutput());
        stage.AfterSlot(Synthesizer::kOutputStep);
    }
}

}  // namespace taramil
