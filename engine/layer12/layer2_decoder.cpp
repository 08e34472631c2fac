// Layer II: per frame the allocation, scale-factor selection and scale factors, then
// twelve granules of three time slots each (1152 samples per channel).
#include <algorithm>
#include <cstring>

#include "layer12/layer12_steps.h"

namespace taramil {

FrameBitBudget::FrameBitBudget(const BitReader &in, const FrameHeader &h)
    : start_(in.bytePointer), startBit_(in.bitOffset) {
    const int64_t bytes = int64_t(in.dataLength) - (h.hasCrc ? 2 : 0);
    available_ = bytes * 8 - startBit_;
}

bool FrameBitBudget::Fits(const BitReader &in, uint32_t bits) const {
    const int64_t used = int64_t(in.bytePointer - start_) * 8 + in.bitOffset - startBit_;
    return used + int64_t(bits) <= available_;
}

void ReadLayer2Allocation(BitReader &in, const FrameHeader &h, Layer2Side &side) {
    // The table follows from each frame's own header: a stream whose bitrate changes may
    // change tables from frame to frame.
    const int table = Layer2TableNumber(h);
    const int sbLimit = Layer2AllocTableSubbands[table];
    const int channels = h.channelCount == 1 ? 1 : 2;
    // A joint-stereo bound beyond the table's subbands means no joint subbands at all.
    const int bound = channels == 2 ? std::clamp(int(h.jsBound), 0, sbLimit) : sbLimit;
    side.channels = channels;
    side.sbLimit = sbLimit;
    side.bound = bound;

    const AllocEntry *block = Layer2AllocTables[table];
    for (int sb = 0; sb < sbLimit; ++sb) {
        side.block[sb] = block;
        const int nbal = block[0].bits;
        if (channels == 1) {
            side.allocation[sb] = int32_t(in.ReadBits(nbal));
        } else if (sb < bound) {
            side.allocation[2 * sb] = int32_t(in.ReadBits(nbal));
            side.allocation[2 * sb + 1] = int32_t(in.ReadBits(nbal));
        } else {
            side.allocation[2 * sb] = side.allocation[2 * sb + 1] = int32_t(in.ReadBits(nbal));
        }
        block += 1 << nbal;
    }

    const int entries = sbLimit * channels;
    int selections = 0;
    for (int e = 0; e < entries; ++e)
        if (side.allocation[e] != 0) side.scfsi[selections++] = uint8_t(in.ReadBitsShort(2));

    int next = 0;
    for (int e = 0; e < entries; ++e) {
        uint8_t *s = side.scale[e % channels][e / channels];
        if (side.allocation[e] == 0) {
            s[0] = s[1] = s[2] = 63;
            continue;
        }
        switch (side.scfsi[next++]) {
        case 0:
            s[0] = uint8_t(in.ReadBitsShort(6));
            s[1] = uint8_t(in.ReadBitsShort(6));
            s[2] = uint8_t(in.ReadBitsShort(6));
            break;
        case 1:
            s[0] = s[1] = uint8_t(in.ReadBitsShort(6));
            s[2] = uint8_t(in.ReadBitsShort(6));
            break;
        case 2:
            s[0] = s[1] = s[2] = uint8_t(in.ReadBitsShort(6));
            break;
        default:
            s[0] = uint8_t(in.ReadBitsShort(6));
            s[1] = s[2] = uint8_t(in.ReadBitsShort(6));
            break;
        }
    }

    // Sample bits of one granule: one codeword or three codes per allocated subband and
    // channel, once for both channels from the bound up.
    uint32_t bits = 0;
    for (int sb = 0; sb < sbLimit; ++sb) {
        const int coded = (channels == 2 && sb < bound) ? 2 : 1;
        for (int ch = 0; ch < coded; ++ch) {
            const int a = side.allocation[sb * channels + ch];
            if (a == 0) continue;
            const AllocEntry e = side.block[sb][a];
            bits += e.d > 0 ? uint32_t(e.bits) : 3u * uint32_t(e.bits);
        }
    }
    side.granuleBits = bits;
}

namespace {

// Reads one subband's three samples for one allocation entry and writes them, scaled by
// each given scale index, into the channels' fractions (one channel, or two sharing the
// codes from the bound up).
inline void ReadSamples(const Layer12Tables &tables, BitReader &in, AllocEntry e,
                        const uint8_t *scales, int count, float *const *out) {
    const auto &ScaleMultipliers = tables.ScaleMultipliers;
    if (e.d < 0) {
        for (int t = 0; t < 3; ++t) {
            const float v = float(int32_t(in.ReadBits(e.bits)) + e.d);
            for (int c = 0; c < count; ++c) out[c][32 * t] = v * ScaleMultipliers[e.bits][scales[c]];
        }
        return;
    }
    int levels = 0;
    const uint8_t(*table)[3] = tables.GroupTableFor(e.d, levels);
    const uint32_t code = in.ReadBits(e.bits);
    if (table == nullptr || code >= uint32_t(levels)) {
        // Not a codeword of this class: a corrupt stream, heard as silence.
        for (int c = 0; c < count; ++c) out[c][0] = out[c][32] = out[c][64] = 0.0f;
        return;
    }
    const uint8_t *rows = table[code];
    for (int c = 0; c < count; ++c) {
        out[c][0] = ScaleMultipliers[rows[0]][scales[c]];
        out[c][32] = ScaleMultipliers[rows[1]][scales[c]];
        out[c][64] = ScaleMultipliers[rows[2]][scales[c]];
    }
}

}  // namespace

void DequantizeLayer2Granule(BitReader &in, const Layer2Side &side, int part,
                             float fraction[2][3][32]) {
    const Layer12Tables &tables = Layer12Tables::Get();
    const int channels = side.channels;
    for (int sb = 0; sb < side.bound; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            const int a = side.allocation[sb * channels + ch];
            float *out = &fraction[ch][0][sb];
            if (a == 0) {
                out[0] = out[32] = out[64] = 0.0f;
                continue;
            }
            const uint8_t scale = side.scale[ch][sb][part];
            ReadSamples(tables, in, side.block[sb][a], &scale, 1, &out);
        }
    }
    for (int sb = side.bound; sb < side.sbLimit; ++sb) {
        const int a = side.allocation[2 * sb];
        float *out[2] = {&fraction[0][0][sb], &fraction[1][0][sb]};
        if (a == 0) {
            for (float *o : out) o[0] = o[32] = o[64] = 0.0f;
            continue;
        }
        const uint8_t scales[2] = {side.scale[0][sb][part], side.scale[1][sb][part]};
        ReadSamples(tables, in, side.block[sb][a], scales, 2, out);
    }
    for (int ch = 0; ch < channels; ++ch)
        for (int t = 0; t < 3; ++t)
            std::fill(&fraction[ch][t][side.sbLimit], &fraction[ch][t][32], 0.0f);
}

void DecodeLayer2Frame(const FrameHeader &h, BitReader &in, Synthesizer &synth, PcmStage &stage) {
    const FrameBitBudget budget(in, h);
    Layer2Side side;
    ReadLayer2Allocation(in, h, side);

    float fraction[2][3][32];
    for (int g = 0; g < 12; ++g) {
        if (budget.Fits(in, side.granuleBits))
            DequantizeLayer2Granule(in, side, g >> 2, fraction);
        else
            std::memset(fraction, 0, sizeof fraction);
        for (int j = 0; j < 3; ++j) {
            synth.Slot(side.channels, fraction[0][j], fraction[1][j], stage.SlotOutput());
            stage.AfterSlot(Synthesizer::kOutputStep);
        }
    }
}

}  // namespace taramil
