// The Layer III Huffman code tables as flat binary trees in pre-order. An entry -k is an
// inner node: its 0-branch is the next entry, its 1-branch the entry k places after the
// next one. A non-negative entry is a leaf: x << 4 | y for the big-value tables, the
// four bits v w x y for the count1 tables. The root is the first entry.
#pragma once

#include <cstdint>

namespace taramil {

struct HuffmanTable {
    int32_t linbits;       // extra bits after a value of 15
    const int16_t *tree;
};

// Slots 0-31: big-value tables (16-23 share one tree, 24-31 another; 0, 4 and 14 give
// zeros without reading a bit). Slots 32 and 33: count1 tables A and B.
extern const HuffmanTable HuffmanTables[34];

}  // namespace taramil
