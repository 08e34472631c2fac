// Reading Layer III Huffman codes. Two readers consume exactly the same bits and yield
// the same values: the tree walk, one bit per inner node, and the table-driven reader,
// which looks a whole code up at once, together with the sign bits that follow it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "input/bit_reader.h"
#include "layer3/granule.h"
#include "layer3/huffman_tables.h"
#include "layer3/layer3_tables.h"

namespace taramil {

// Big-value pair (x << 4 | y): the tree walk takes one budget bit per code bit.
inline uint32_t ReadPairTree(BitReader &s, const int16_t *tree, int &budget) {
    int i = 0;
    while (tree[i] < 0) {
        --budget;
        i = s.ReadBit() ? i + 1 - tree[i] : i + 1;
    }
    return uint32_t(tree[i]);
}

// Count1 quadruple (v w x y in bits 3-0). A code that needs more bits than the budget
// holds reads what the budget allows and yields 0, leaving the budget at 0.
inline uint32_t ReadQuadTree(BitReader &s, const int16_t *tree, int &budget) {
    int i = 0;
    while (tree[i] < 0) {
        if (--budget < 0) {
            ++budget;
            return 0;
        }
        i = s.ReadBit() ? i + 1 - tree[i] : i + 1;
    }
    return uint32_t(tree[i]);
}

// The 64 bits from bit `pos` on (counted from the first bit of `base`), first bit most
// significant; the top 57 bits at least are the stream's. One load serves a whole
// big-value pair (at most 19 code bits, twice 13 linbits and a sign) or a count1
// quadruple with its signs.
inline uint64_t WindowAt(const uint8_t *base, uint32_t pos) {
    uint64_t w;
    std::memcpy(&w, base + (pos >> 3), 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w << (pos & 7);
}

// Lookup table of a big-value code tree in which every code is followed by the sign bits
// of its nonzero values, as they stand in the stream, so that one lookup yields the
// signed values and the bits of code and signs together. Entries:
// - a pair (bit 31 clear): x * 2 + sign of x in bits 0-4, y * 2 + sign of y in bits 8-12
//   (a value 0 has no sign bit and gives 0), code and sign bits in bits 16-20;
// - an escape (bits 31 and 30 set), a code with a value 15 in a table with linbits, whose
//   linbits and signs follow: x << 4 | y in bits 0-7, code bits in bits 16-20;
// - a subtable (bit 31 set, bit 30 clear): its first entry in bits 0-15, the bits of the
//   code before it in bits 16-20, the bits it looks up in bits 24-27.
struct PairLookup {
    const uint32_t *entries = nullptr;
    int32_t rootBits = 0;
};

constexpr uint32_t kPairSlow = 0x80000000u;
constexpr uint32_t kPairEscape = 0x40000000u;
// Bits of a pair entry that are nonzero when either value is.
constexpr uint32_t kPairValueBits = 0x1F1Fu;

inline int PairEntryBits(uint32_t e) { return int((e >> 16) & 31); }

// Lookup table of a count1 tree, codes followed by their sign bits, one level as wide as
// the longest code with its signs. Entry: 2 bits per value v, w, x, y in bits 0-1, 2-3,
// 4-5, 6-7 (0 for 0, 1 for +1, 2 for -1), code and sign bits in bits 8-11, code bits
// alone in bits 12-15, the four bits v w x y in bits 16-19.
struct QuadLookup {
    const uint32_t *entries = nullptr;
    int32_t bits = 0;
};

// The lookup tables of the 34 slots, built from the trees once per process, each when it
// is first needed; safe from any thread.
struct SpectrumLookups {
    PairLookup pairs[32];
    QuadLookup quads[2];
    // Values up to 15 with their signs: SignedPower43[2 * x + s] = (-1)^s * x^(4/3).
    float SignedPower43[32];
    // Count1 values by their 2-bit codes.
    float Count1Values[4];

    // Every slot built.
    static const SpectrumLookups &Get();
    // At least the slots a granule uses built: its three region tables and its count1
    // table (the others may still be empty).
    static const SpectrumLookups &For(const GranuleInfo &gi);
};

// The pair or escape entry for the code at the top of `window`.
inline uint32_t LookupPair(uint64_t window, const PairLookup &t) {
    uint32_t e = t.entries[window >> (64 - t.rootBits)];
    while ((e & (kPairSlow | kPairEscape)) == kPairSlow) {
        const int prefix = int((e >> 16) & 31), bits = int((e >> 24) & 15);
        e = t.entries[(e & 0xFFFFu) + ((window << prefix) >> (64 - bits))];
    }
    return e;
}

// The values of an escape entry, read from the window that holds its code: each value
// with its sign as a magnitude from `power43` (15 and above through linbits), and the
// bits of code, linbits and signs.
inline int ReadEscape(uint64_t window, uint32_t e, int linbits, const float *power43,
                      float &x, float &y) {
    int used = PairEntryBits(e);
    window <<= used;
    float v[2];
    for (int k = 0; k < 2; ++k) {
        uint32_t m = k == 0 ? (e >> 4) & 15 : e & 15;
        if (m == 15) {
            m += uint32_t(window >> (64 - linbits));
            window <<= linbits;
            used += linbits;
        }
        float f = power43[m];
        if (m != 0) {
            if (window >> 63) f = -f;
            window <<= 1;
            ++used;
        }
        v[k] = f;
    }
    x = v[0];
    y = v[1];
    return used;
}

// Huffman decoding and requantisation of one granule and channel into 576 lines.
// 0 on success, 1 when the granule needed more bits than part2_3_length.
int DecodeSpectrum(BitReader &in, const Layer3DecoderTables &tables, float *lines,
                   const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits);
// The same for channel 1 of a mid/side frame: `mid` holds channel 0's decoded lines and
// receives left, `side` receives right.
int DecodeSpectrumMs(BitReader &in, const Layer3DecoderTables &tables, float *mid, float *side,
                     const int32_t *scf, GranuleInfo &gi, int samplingIndex, int part2Bits);
// The bit-by-bit tree walk that the table-driven decoder above reproduces exactly; `mid`
// is null for a plain channel.
int DecodeSpectrumTreeWalk(BitReader &in, const Layer3DecoderTables &tables, float *mid,
                           float *lines, const int32_t *scf, GranuleInfo &gi,
                           int samplingIndex, int part2Bits);

}  // namespace taramil
