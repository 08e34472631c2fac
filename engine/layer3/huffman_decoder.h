// Reading Layer III Huffman codes. Two readers consume exactly the same bits and yield
// the same values: the tree walk, one bit per inner node, and the table-driven reader,
// which peeks up to nine bits at a time into lookup tables built from the same trees.
#pragma once

#include <cstdint>

#include "input/input_stream.h"
#include "layer3/huffman_tables.h"

namespace taramil {

// Lookup table of one code tree. An entry with bit 31 clear is a leaf: value in bits
// 0-7, code bits used at this level in bits 8-12. An entry with bit 31 set continues in
// a subtable: its first entry in bits 0-19, its bits to peek in bits 24-28.
struct HuffmanLookup {
    const uint32_t *entries = nullptr;
    int32_t rootBits = 0;
};

// One per slot of HuffmanTables, built by BuildHuffmanLookup from the trees.
extern HuffmanLookup HuffmanLookups[34];
void BuildHuffmanLookup();

// Big-value pair (x << 4 | y): the tree walk takes one budget bit per code bit.
inline uint32_t ReadPairTree(InputStream &s, const int16_t *tree, int &budget) {
    int i = 0;
    while (tree[i] < 0) {
        --budget;
        i = s.ReadBit() ? i + 1 - tree[i] : i + 1;
    }
    return uint32_t(tree[i]);
}

inline uint32_t ReadPairLookup(InputStream &s, const HuffmanLookup &t, int &budget) {
    int bits = t.rootBits;
    uint32_t e = t.entries[s.PeekBits(bits)];
    while (e & 0x80000000u) {
        s.Advance(bits);
        budget -= bits;
        bits = int((e >> 24) & 31);
        e = t.entries[(e & 0xFFFFFu) + s.PeekBits(bits)];
    }
    const int used = int((e >> 8) & 31);
    s.Advance(used);
    budget -= used;
    return e & 0xFFu;
}

// Count1 quadruple (v w x y in bits 3-0). A code that needs more bits than the budget
// holds reads what the budget allows and yields 0, leaving the budget at 0.
inline uint32_t ReadQuadTree(InputStream &s, const int16_t *tree, int &budget) {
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

// The count1 trees are at most six bits deep, so their lookup is one level.
inline uint32_t ReadQuadLookup(InputStream &s, const HuffmanLookup &t, int &budget) {
    const uint32_t e = t.entries[s.PeekBits(t.rootBits)];
    const int used = int((e >> 8) & 31);
    if (used > budget) {
        s.Advance(budget);
        budget = 0;
        return 0;
    }
    s.Advance(used);
    budget -= used;
    return e & 0xFFu;
}

}  // namespace taramil
