// Reading Layer III Huffman codes. Two readers consume exactly the same bits and yield
// the same values: the tree walk, one bit per inner node, and the table-driven reader,
// which looks up to nine bits at a time up in tables built from the same trees.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "input/bit_reader.h"
#include "layer3/granule.h"
#include "layer3/huffman_tables.h"
#include "layer3/layer3_tables.h"

namespace taramil {

// Lookup table of one code tree. An entry with bit 31 clear is a leaf: value in bits
// 0-7, code bits used at this level in bits 8-12. An entry with bit 31 set continues in
// a subtable: its first entry in bits 0-19, its bits to peek in bits 24-28.
struct HuffmanLookup {
    const uint32_t *entries = nullptr;
    int32_t rootBits = 0;
};

// One per slot of HuffmanTables, built from the trees once per process, each when it is
// first needed; safe from any thread.
struct HuffmanLookupSet {
    HuffmanLookup slots[34];
    // Every slot built.
    static const HuffmanLookupSet &Get();
    // At least the slots a granule uses built: its three region tables and its count1
    // table (the others may still be empty).
    static const HuffmanLookupSet &For(const GranuleInfo &gi);
};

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

// A window of the next 57 bits or more over a bit cursor: one 8-byte
// load serves a whole big-value pair (at most 19 code bits, twice 13 linbits and a sign)
// or a count1 quadruple. Store() hands the position back to the stream.
class BitWindow {
public:
    explicit BitWindow(const BitReader &s) : base_(s.bytePointer), pos_(uint64_t(s.bitOffset)) {}
    void Load() {
        uint64_t w;
        std::memcpy(&w, base_ + (pos_ >> 3), 8);
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        window_ = w << (pos_ & 7);
    }
    // The next n bits (1..32) as a number, first bit most significant.
    uint32_t Peek(int n) const { return uint32_t(window_ >> (64 - n)); }
    void Skip(int n) {
        window_ <<= n;
        pos_ += uint64_t(n);
    }
    uint32_t Take(int n) {
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    // Moves on without reading (stuffing bits); the window must be loaded again.
    void SkipFar(int n) { pos_ += uint64_t(n); }
    void Store(BitReader &s) const {
        s.bytePointer = base_ + (pos_ >> 3);
        s.bitOffset = int32_t(pos_ & 7);
    }

private:
    const uint8_t *base_;
    uint64_t pos_;       // bits from base_
    uint64_t window_ = 0;
};

// Big-value pair through the lookup tables, from a loaded window.
inline uint32_t ReadPair(BitWindow &b, const HuffmanLookup &t, int &budget) {
    int bits = t.rootBits;
    if (bits == 0) return 0;  // the empty tables: value 0 without a bit
    uint32_t e = t.entries[b.Peek(bits)];
    while (e & 0x80000000u) {
        b.Skip(bits);
        budget -= bits;
        bits = int((e >> 24) & 31);
        e = t.entries[(e & 0xFFFFFu) + b.Peek(bits)];
    }
    const int used = int((e >> 8) & 31);
    b.Skip(used);
    budget -= used;
    return e & 0xFFu;
}

// Count1 quadruple from a loaded window; the count1 trees are at most six bits deep, so
// their lookup is one level. Called with a budget of at least 1.
inline uint32_t ReadQuad(BitWindow &b, const HuffmanLookup &t, int &budget) {
    const uint32_t e = t.entries[b.Peek(t.rootBits)];
    const int used = int((e >> 8) & 31);
    if (used > budget) {
        b.Skip(budget);
        budget = 0;
        return 0;
    }
    b.Skip(used);
    budget -= used;
    return e & 0xFFu;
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
