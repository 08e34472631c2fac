// The 32-point cosine transform of the synthesis filterbank, by Lee's decomposition:
// five sum-and-difference stages, each halving the group size, then the additions that
// rebuild the odd outputs of every group from its half-size transform.
#include "synthesis/synth_tables.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "synthesis/dct32_lanes.h"

namespace taramil {

namespace {

Dct32CosineTable MakeDct32Cosines() {
    Dct32CosineTable t{};
    for (int s = 1; s <= 5; ++s) {
        const int divisor = 128 >> s;
        for (int k = 0; k < (32 >> s); ++k)
            t.rows[s - 1][k] =
                float(1.0 / (2.0 * std::cos(std::numbers::pi * (2 * k + 1) / divisor)));
    }
    return t;
}

}  // namespace

const Dct32CosineTable Dct32Cosines = MakeDct32Cosines();

namespace {

// One stage on groups of G values. The first half of each group receives the sums (the
// even part, in order), the second half the scaled differences (the odd part, reversed).
// Odd-numbered groups hold their input reversed, which the swapped difference undoes.
template <int G>
inline void Stage(const float *x, float *y, const float *c) {
#pragma GCC unroll 32
    for (int q = 0; q < 32 / G; ++q) {
        const int g = q * G;
#pragma GCC unroll 16
        for (int i = 0; i < G / 2; ++i) {
            const float a = x[g + i];
            const float b = x[g + G - 1 - i];
            y[g + i] = a + b;
            y[g + G - 1 - i] = (q & 1) ? (b - a) * c[i] : (a - b) * c[i];
        }
    }
}

// The additions that finish an 8-point transform held in v[0..7] (bit-reversed order).
inline void Finish8(float *v) {
    v[2] += v[3];
    v[6] += v[7];
    v[4] += v[6];
    v[6] += v[5];
    v[5] += v[7];
}

// The additions that turn the odd half v[0..7] of a 16-point group, itself finished as an
// 8-point transform, into the group's odd outputs: each is the sum of two neighbours.
inline void Interleave8(float *v) {
    v[0] += v[4];
    v[4] += v[2];
    v[2] += v[6];
    v[6] += v[1];
    v[1] += v[5];
    v[5] += v[3];
    v[3] += v[7];
}

}  // namespace

void Dct32(float *out0, float *out1, const float *block) {
    float a[32];
    float b[32];
    Stage<32>(block, a, Dct32Cosines.rows[0]);
    Stage<16>(a, b, Dct32Cosines.rows[1]);
    Stage<8>(b, a, Dct32Cosines.rows[2]);
    Stage<4>(a, b, Dct32Cosines.rows[3]);
    Stage<2>(b, a, Dct32Cosines.rows[4]);

    // Outputs 0, 4, .., 28 (a[0..7]) and 2, 6, .., 30 (a[8..15]).
    Finish8(a);
    Finish8(a + 8);
    Interleave8(a + 8);
    // The odd outputs: a 16-point transform in a[16..31], summed in neighbouring pairs.
    Finish8(a + 16);
    Finish8(a + 24);
    Interleave8(a + 24);

    out0[16 * 16] = a[0];   // X0
    out0[16 * 12] = a[4];   // X4
    out0[16 * 8] = a[2];    // X8
    out0[16 * 4] = a[6];    // X12
    out0[16 * 0] = a[1];    // X16
    out1[16 * 0] = a[1];
    out1[16 * 4] = a[5];    // X20
    out1[16 * 8] = a[3];    // X24
    out1[16 * 12] = a[7];   // X28

    out0[16 * 14] = a[8];   // X2
    out0[16 * 10] = a[12];  // X6
    out0[16 * 6] = a[10];   // X10
    out0[16 * 2] = a[14];   // X14
    out1[16 * 2] = a[9];    // X18
    out1[16 * 6] = a[13];   // X22
    out1[16 * 10] = a[11];  // X26
    out1[16 * 14] = a[15];  // X30

    out0[16 * 15] = a[16] + a[24];  // X1
    out0[16 * 13] = a[24] + a[20];  // X3
    out0[16 * 11] = a[20] + a[28];  // X5
    out0[16 * 9] = a[28] + a[18];   // X7
    out0[16 * 7] = a[18] + a[26];   // X9
    out0[16 * 5] = a[26] + a[22];   // X11
    out0[16 * 3] = a[22] + a[30];   // X13
    out0[16 * 1] = a[30] + a[17];   // X15
    out1[16 * 1] = a[17] + a[25];   // X17
    out1[16 * 3] = a[25] + a[21];   // X19
    out1[16 * 5] = a[21] + a[29];   // X21
    out1[16 * 7] = a[29] + a[19];   // X23
    out1[16 * 9] = a[19] + a[27];   // X25
    out1[16 * 11] = a[27] + a[23];  // X27
    out1[16 * 13] = a[23] + a[31];  // X29
    out1[16 * 15] = a[31];          // X31
}

}  // namespace taramil

// The lane form (dct32_lanes.h), four lanes: one transform.
namespace taramil {

namespace dct32_lanes {

namespace {

LaneCosines MakeLaneCosines() {
    const auto &rows = Dct32Cosines.rows;
    LaneCosines t{};
    for (int i = 0; i < 8; ++i) {
        const int l = i % 4;
        for (int b = 0; b < 2; ++b) {
            t.c1lo[b][i] = rows[0][8 * b + l];
            t.c1hi[b][i] = rows[0][8 * b + 7 - l];
        }
        t.c2lo[i] = rows[1][l];
        t.c2hi[i] = rows[1][7 - l];
        t.c3[i] = rows[2][l];
        t.c40[i] = rows[3][0];
        t.c41[i] = rows[3][1];
        t.c5[i] = rows[4][0];
    }
    return t;
}

}  // namespace

// Defined after Dct32Cosines in this file, so built from it at load.
const LaneCosines Cosines = MakeLaneCosines();

}  // namespace dct32_lanes

void Dct32Columns(float *out0, float *out1, const float *block) {
    using dct32_lanes::F4;
    F4 s[8], o0[4], o1[4];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) std::memcpy(&s[j], block + 4 * j, sizeof(F4));
    dct32_lanes::Transform(s, o0, o1);
    out0[0] = o1[0][0];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        std::memcpy(out0 + 13 - 4 * i, &o0[i], sizeof(F4));
        std::memcpy(out1 + 4 * i, &o1[i], sizeof(F4));
    }
}

}  // namespace taramil
