// Builds small MPEG audio bitstreams for the Layer I and II decoder tests, and points a
// bit cursor at them.
#pragma once

#include <cstdint>
#include <vector>

#include "input/bit_reader.h"

namespace taramil::test {

class BitWriter {
public:
    // Appends the low n bits of value, most significant first.
    BitWriter &Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
        return *this;
    }
    size_t Bits() const { return bits_; }
    size_t Bytes() const { return bytes_.size(); }

    // The stream bytes, followed by `guard` bytes of 0xFF that a decoder must never use
    // (the bit cursor may look at up to two of them).
    std::vector<uint8_t> Finish(size_t guard = 8) const {
        std::vector<uint8_t> out = bytes_;
        out.insert(out.end(), guard, 0xFF);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// Puts the cursor at the start of `data`, a frame of dataLength bytes after its header.
inline void PointAt(BitReader &in, const std::vector<uint8_t> &data, uint32_t dataLength) {
    in.PointAt(data.data());
    in.dataLength = dataLength;
}

// Bits the cursor has moved past the start of `data`.
inline int64_t BitsRead(const BitReader &in, const std::vector<uint8_t> &data) {
    return in.BitsSince(data.data());
}

}  // namespace taramil::test
