// The steps of the Layer I and Layer II frame decoders: reading a frame's side data
// (allocation, scale-factor selection, scale factors) once, then the samples of one time
// slot (Layer I) or one granule of three slots (Layer II) at a time.
#pragma once

#include <cstdint>

#include "input/bit_reader.h"
#include "input/frame_header.h"
#include "layer12/layer12_tables.h"
#include "synthesis/frame_pcm.h"
#include "synthesis/synthesizer.h"

namespace taramil {

// The Layer I and Layer II frame decoders: the frame at the cursor of `in` (after any
// CRC word) through `synth`, appending its time slots to `pcm`.
void DecodeLayer1Frame(const FrameHeader &h, BitReader &in, Synthesizer &synth, FramePcm &pcm);
void DecodeLayer2Frame(const FrameHeader &h, BitReader &in, Synthesizer &synth, FramePcm &pcm);

// One code of a Layer II granule, in the order the codes follow each other: the samples
// of subband `subband` in channel `channel`, or in both channels from the bound up
// (`channel` 2), each scaled by its own channel's scale factor.
struct Layer2Code {
    int16_t bits = 0;                     // width of the code
    int16_t offset = 0;                   // three codes: added to each (negative); else 0
    const uint8_t (*group)[3] = nullptr;  // one codeword: the triples of rows, if any
    int32_t groupCount = 0;               // one codeword: the valid codewords (0: none)
    uint8_t subband = 0;
    uint8_t channel = 0;
};

// Side data of one Layer II frame.
struct Layer2Side {
    int32_t channels = 2;             // 1 or 2
    int32_t sbLimit = 0;              // subbands the allocation table describes
    int32_t bound = 0;                // first jointly coded subband, at most sbLimit
    int32_t allocation[64] = {};      // entry 2 sb + ch (two channels) or sb (one)
    const AllocEntry *block[32] = {}; // each subband's block of the allocation table
    uint8_t scale[2][32][3] = {};     // scale index of parts 0, 1, 2 by channel, subband
    uint32_t granuleBits = 0;         // sample bits of one granule
    // Scale-factor selection of every non-zero allocation, in order.
    uint8_t scfsi[64] = {};
    // The codes of every granule, in order: one per non-zero allocation.
    int32_t codeCount = 0;
    Layer2Code codes[64];
};

// Reads allocation, scale-factor selection and scale factors.
void ReadLayer2Allocation(BitReader &in, const FrameHeader &h, Layer2Side &side);

// Reads the three samples of every allocated subband of one granule, using scale part
// `part` (0..2), into fraction[channel][slot][subband]; subbands from sbLimit are 0.
void DequantizeLayer2Granule(BitReader &in, const Layer2Side &side, int part,
                             float fraction[2][3][32]);

// One code of a Layer I time slot, in the order the codes follow each other: the sample
// of subband `subband` in channel `channel`, or in both channels from the bound up
// (`channel` 2), each scaled by its own channel's factor.
struct Layer1Code {
    int32_t bits = 0;       // width of the code, n + 1 for an allocation of n
    int32_t offset = 0;     // 1 - 2^n, added to the code
    float factor[2] = {};   // the scale multiplier of each channel (of the one channel: [0])
    uint8_t subband = 0;
    uint8_t channel = 0;
};

// Side data of one Layer I frame.
struct Layer1Side {
    int32_t channels = 2;
    int32_t bound = 32;           // first jointly coded subband
    int32_t allocation[64] = {};  // entry 2 sb + ch (two channels) or sb (one), 0..15
    uint8_t scale[2][32] = {};
    uint32_t slotBits = 0;        // sample bits of one time slot
    // The codes of every time slot, in order: one per non-zero allocation.
    int32_t codeCount = 0;
    Layer1Code codes[64];
};

// Reads allocation and scale factors.
void ReadLayer1Allocation(BitReader &in, const FrameHeader &h, Layer1Side &side);

// Reads and requantises the samples of one time slot into fraction[channel][subband].
void DequantizeLayer1Slot(BitReader &in, const Layer1Side &side, float fraction[2][32]);

// The bits of the current frame's data from the cursor on, as the frame decoder is
// entered (after the header and any CRC word). A corrupt allocation can ask for more
// sample bits than the frame holds; the decoders leave the time slots they cannot read
// silent instead of reading past the frame.
class FrameBitBudget {
public:
    FrameBitBudget(const BitReader &in, const FrameHeader &h);
    // True when `bits` more bits still lie inside the frame's data.
    bool Fits(const BitReader &in, uint32_t bits) const;

private:
    const uint8_t *start_;
    int32_t startBit_;
    int64_t available_;
};

}  // namespace taramil
