// Requantisation by the textbook formulas, in double precision, for checking the decoders:
// a code of nb bits with its most significant bit inverted is a two's complement fraction
// s in [-1, 1); the sample is C (s + D) times the scale factor 2^(1 - index / 3).
#pragma once

#include <cmath>
#include <cstdint>

namespace taramil::test {

inline double ScaleFactor(int index) { return index == 63 ? 0.0 : std::pow(2.0, 1.0 - index / 3.0); }

// One sample of a class of `levels` levels coded in nb bits (C = 2^nb / levels,
// D = 1 - (levels - 1) / 2^nb, the closed form of the requantisation table).
inline double Requantise(uint32_t code, int nb, int levels) {
    const uint32_t flipped = code ^ (1u << (nb - 1));
    const int32_t signedCode = (flipped & (1u << (nb - 1))) ? int32_t(flipped) - (1 << nb) : int32_t(flipped);
    const double s = double(signedCode) / double(1 << (nb - 1));
    const double c = double(1 << nb) / levels;
    const double d = 1.0 - double(levels - 1) / double(1 << nb);
    return c * (s + d);
}

// Bits a grouped digit of 3, 5 or 9 levels would take on its own.
inline int DigitBits(int levels) { return levels == 3 ? 2 : levels == 5 ? 3 : 4; }

}  // namespace taramil::test
