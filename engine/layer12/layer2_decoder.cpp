// Layer II: per frame the allocation, scale-factor selection and scale factors, then
// twelve granules of three time slots each (1152 samples per channel).
#include <algorithm>
#include <cstring>

#include "layer12/layer12_steps.h"
#include "layer12/sample_bits.h"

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

    // The codes of one granule and their bits: one codeword or three codes per allocated
    // subband and channel, once for both channels from the bound up.
    const Layer12Tables &tables = Layer12Tables::Get();
    uint32_t bits = 0;
    int codes = 0;
    for (int sb = 0; sb < sbLimit; ++sb) {
        const int coded = (channels == 2 && sb < bound) ? 2 : 1;
        for (int ch = 0; ch < coded; ++ch) {
            const int a = side.allocation[sb * channels + ch];
            if (a == 0) continue;
            const AllocEntry e = side.block[sb][a];
            bits += e.d > 0 ? uint32_t(e.bits) : 3u * uint32_t(e.bits);
            Layer2Code &code = side.codes[codes++];
            code.bits = e.bits;
            code.offset = e.d < 0 ? e.d : 0;
            code.groupCount = 0;
            code.group = e.d > 0 ? tables.GroupTableFor(e.d, code.groupCount) : nullptr;
            code.subband = uint8_t(sb);
            code.channel = uint8_t(channels == 2 && sb >= bound ? 2 : ch);
        }
    }
    side.codeCount = codes;
    side.granuleBits = bits;
}

void DequantizeLayer2Granule(BitReader &reader, const Layer2Side &side, int part,
                             float fraction[2][3][32]) {
    const auto &ScaleMultipliers = Layer12Tables::Get().ScaleMultipliers;
    SampleBits in(reader);
    // Everything not coded is silence: subbands without allocation, those from the table's
    // limit up, and grouped codewords outside their table (a corrupt stream).
    std::memset(fraction, 0, size_t(side.channels) * sizeof fraction[0]);
    for (int i = 0; i < side.codeCount; ++i) {
        const Layer2Code &c = side.codes[i];
        const int sb = c.subband;
        const int ch0 = c.channel == 1 ? 1 : 0;
        const bool both = c.channel == 2;
        float *const out0 = &fraction[ch0][0][sb];
        float *const out1 = &fraction[1][0][sb];
        const int scale0 = side.scale[ch0][sb][part];
        const int scale1 = both ? side.scale[1][sb][part] : scale0;
        if (c.offset < 0) {  // three codes
            const float m0 = ScaleMultipliers[c.bits][scale0];
            const float m1 = ScaleMultipliers[c.bits][scale1];
            uint32_t codes[3];
            in.Read3(c.bits, codes);
#pragma GCC unroll 3
            for (int t = 0; t < 3; ++t) {
                const float v = float(int32_t(codes[t]) + c.offset);
                out0[32 * t] = v * m0;
                if (both) out1[32 * t] = v * m1;
            }
            continue;
        }
        // One codeword of three samples; one outside the table is a corrupt stream, heard
        // as silence.
        const uint32_t code = in.Read(c.bits);
        if (code >= uint32_t(c.groupCount)) continue;
        const uint8_t *rows = c.group[code];
        const float a0 = ScaleMultipliers[rows[0]][scale0], a1 = ScaleMultipliers[rows[1]][scale0],
                    a2 = ScaleMultipliers[rows[2]][scale0];
        out0[0] = a0;
        out0[32] = a1;
        out0[64] = a2;
        if (both) {
            out1[0] = ScaleMultipliers[rows[0]][scale1];
            out1[32] = ScaleMultipliers[rows[1]][scale1];
            out1[64] = ScaleMultipliers[rows[2]][scale1];
        }
    }
    in.Store(reader);
}

void DecodeLayer2Frame(const FrameHeader &h, BitReader &in, Synthesizer &synth, FramePcm &pcm) {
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
            synth.Slot(side.channels, fraction[0][j], fraction[1][j], pcm.SlotOutput());
            pcm.AfterSlot(Synthesizer::kOutputStep);
        }
    }
}

}  // namespace taramil
