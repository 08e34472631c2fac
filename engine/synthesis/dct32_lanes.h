// The 32-point transform of dct32.cpp on float lanes, for the lane form of the synthesis.
// A vector is either four lanes (one transform) or eight (two transforms side by side,
// one in each half; every shuffle stays inside its half). Every value goes through the
// operations of Dct32 in the same order, so the results have the same bits.
//
// Stages 1 to 3 pair x[i] with x[G - 1 - i] inside groups of G = 32, 16 and 8 values. With
// each 8-value block b kept as lo[b] (lane l: x[8b + l]) and hi[b] (lane l: x[8b + 7 - l])
// both members of every pair sit in the same lane, so those stages need no shuffles.
// Transposing then gives lanes of whole 4-value groups for stages 4 and 5: lane p of E[j]
// is x[8p + j], lane p of O[j] is x[8p + 4 + j]. The closing additions run on the four
// blocks at once; transposing back gives each block's values in the order of its
// neighbour sums, and a last transpose the contiguous output columns.
#pragma once

#include <cstring>

#include "synthesis/synth_lanes.h"
#include "synthesis/synth_tables.h"

#pragma GCC diagnostic push
// Eight-lane vectors pass by value between always-inlined helpers of internal linkage;
// no call ever uses the ABI this warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace taramil::dct32_lanes {

using lanes::F4;
using lanes::F8;

// The cosines of Dct32Cosines arranged for the lanes, each row of four repeated for the
// second half of eight lanes: stage 1's entries for lo and hi of blocks 0 and 1, stage
// 2's for lo and hi, stage 3's, and the single factors of stages 4 and 5 in every lane.
struct LaneCosines {
    alignas(32) float c1lo[2][8];
    alignas(32) float c1hi[2][8];
    alignas(32) float c2lo[8];
    alignas(32) float c2hi[8];
    alignas(32) float c3[8];
    alignas(32) float c40[8];
    alignas(32) float c41[8];
    alignas(32) float c5[8];
};
extern const LaneCosines Cosines;

// Lane i of the result is lane i of a (i < 4) or lane i - 4 of b, within each half.
template <int i0, int i1, int i2, int i3>
[[gnu::always_inline]] inline F4 Shuffle(F4 a, F4 b) {
    return __builtin_shufflevector(a, b, i0, i1, i2, i3);
}
template <int i0, int i1, int i2, int i3>
[[gnu::always_inline]] inline F8 Shuffle(F8 a, F8 b) {
    constexpr auto lo = [](int i) { return i < 4 ? i : i + 4; };
    constexpr auto hi = [](int i) { return i < 4 ? i + 4 : i + 8; };
    return __builtin_shufflevector(a, b, lo(i0), lo(i1), lo(i2), lo(i3), hi(i0), hi(i1), hi(i2),
                                   hi(i3));
}

template <class V>
[[gnu::always_inline]] inline V Reverse(V v) {
    return Shuffle<3, 2, 1, 0>(v, v);
}

template <class V>
[[gnu::always_inline]] inline V Load(const float *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline void Transpose(V &r0, V &r1, V &r2, V &r3) {
    const V t0 = Shuffle<0, 4, 1, 5>(r0, r1);
    const V t1 = Shuffle<2, 6, 3, 7>(r0, r1);
    const V t2 = Shuffle<0, 4, 1, 5>(r2, r3);
    const V t3 = Shuffle<2, 6, 3, 7>(r2, r3);
    r0 = Shuffle<0, 1, 4, 5>(t0, t2);
    r1 = Shuffle<2, 3, 6, 7>(t0, t2);
    r2 = Shuffle<0, 1, 4, 5>(t1, t3);
    r3 = Shuffle<2, 3, 6, 7>(t1, t3);
}

// Stages 4 and 5 on four groups of four, one per lane; odd: whether they are the odd
// groups, whose differences are taken the other way round.
template <class V>
[[gnu::always_inline]] inline void Stages45(V *v, bool odd) {
    const V c40 = Load<V>(Cosines.c40);
    const V c41 = Load<V>(Cosines.c41);
    const V c5 = Load<V>(Cosines.c5);
    const V y0 = v[0] + v[3];
    const V y1 = v[1] + v[2];
    const V y3 = odd ? (v[3] - v[0]) * c40 : (v[0] - v[3]) * c40;
    const V y2 = odd ? (v[2] - v[1]) * c41 : (v[1] - v[2]) * c41;
    v[0] = y0 + y1;
    v[1] = (y0 - y1) * c5;
    v[2] = y2 + y3;
    v[3] = (y3 - y2) * c5;
}

// Sums of neighbours over the eight values lo | hi: each becomes itself plus the next
// one; the last stays as it is.
template <class V>
[[gnu::always_inline]] inline void NeighbourSums(V &lo, V &hi) {
    const V next = Shuffle<1, 2, 3, 4>(lo, hi);
    const V last = hi + Shuffle<1, 2, 3, 3>(hi, hi);
    lo = lo + next;
    hi = Shuffle<0, 1, 2, 7>(last, hi);
}

// s: the 32 inputs, four at a time. Gives out0[13 - 4i .. 16 - 4i] in o0[i] and
// out1[4i .. 4i + 3] in o1[i]; out0[0] is lane 0 of o1[0] (both are X16).
template <class V>
[[gnu::always_inline]] inline void Transform(const V (&s)[8], V (&o0)[4], V (&o1)[4]) {
    const LaneCosines &c = Cosines;
    V lo[4], hi[4], nlo[4], nhi[4];
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
        lo[b] = s[2 * b];
        hi[b] = Reverse(s[2 * b + 1]);
    }
    // Stage 1: x[i] with x[31 - i].
#pragma GCC unroll 2
    for (int b = 0; b < 2; ++b) {
        nlo[b] = lo[b] + hi[3 - b];
        nhi[3 - b] = (lo[b] - hi[3 - b]) * Load<V>(c.c1lo[b]);
        nhi[b] = hi[b] + lo[3 - b];
        nlo[3 - b] = (hi[b] - lo[3 - b]) * Load<V>(c.c1hi[b]);
    }
    // Stage 2: x[g + i] with x[g + 15 - i] in the groups g = 0 (even) and 16 (odd).
    const V c2lo = Load<V>(c.c2lo), c2hi = Load<V>(c.c2hi);
#pragma GCC unroll 2
    for (int q = 0; q < 2; ++q) {
        const int b0 = 2 * q, b1 = 2 * q + 1;
        lo[b0] = nlo[b0] + nhi[b1];
        hi[b1] = q ? (nhi[b1] - nlo[b0]) * c2lo : (nlo[b0] - nhi[b1]) * c2lo;
        hi[b0] = nhi[b0] + nlo[b1];
        lo[b1] = q ? (nlo[b1] - nhi[b0]) * c2hi : (nhi[b0] - nlo[b1]) * c2hi;
    }
    // Stage 3: x[8b + i] with x[8b + 7 - i]; odd blocks take the difference reversed.
    const V c3 = Load<V>(c.c3);
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
        const V sum = lo[b] + hi[b];
        hi[b] = (b & 1) ? (hi[b] - lo[b]) * c3 : (lo[b] - hi[b]) * c3;
        lo[b] = sum;
    }

    V e[4] = {lo[0], lo[1], lo[2], lo[3]};
    Transpose(e[0], e[1], e[2], e[3]);
    Transpose(hi[0], hi[1], hi[2], hi[3]);
    V o[4] = {hi[3], hi[2], hi[1], hi[0]};  // hi holds each group of four reversed
    Stages45(e, false);
    Stages45(o, true);

    // The first closing additions of every block (v0..v3 in e, v4..v7 in o).
    e[2] += e[3];
    o[2] += o[3];
    o[0] += o[2];
    o[2] += o[1];
    o[1] += o[3];

    // Back to one block per pair of vectors, in the order v0, v4, v2, v6 | v1, v5, v3, v7.
    V r0 = e[0], r1 = o[0], r2 = e[2], r3 = o[2];
    V r4 = e[1], r5 = o[1], r6 = e[3], r7 = o[3];
    Transpose(r0, r1, r2, r3);
    Transpose(r4, r5, r6, r7);
    // r0 | r4 is X0, X4, .., X28. Blocks 1 and 3 become sums of neighbours.
    NeighbourSums(r1, r5);  // X2, X6, X10, X14 | X18, X22, X26, X30
    NeighbourSums(r3, r7);
    // The odd outputs: blocks 2 (r2 | r6) and 3 (r3 | r7) alternate, and each output is
    // the sum of two neighbours of that sequence; the last is a31 alone.
    V x1 = r2 + r3;                                            // X1, X5, X9, X13
    V x3 = r3 + Shuffle<1, 2, 3, 4>(r2, r6);                   // X3, X7, X11, X15
    V x17 = r6 + r7;                                           // X17, X21, X25, X29
    V x19 = Shuffle<0, 1, 2, 7>(r7 + Shuffle<1, 2, 3, 3>(r6, r6), r7);  // X19, .., X31

    Transpose(x3, r1, x1, r0);    // X3, X2, X1, X0 | X7 .. X4 | X11 .. X8 | X15 .. X12
    Transpose(r4, x17, r5, x19);  // X16 .. X19 | X20 .. X23 | X24 .. X27 | X28 .. X31
    o0[0] = x3;
    o0[1] = r1;
    o0[2] = x1;
    o0[3] = r0;
    o1[0] = r4;
    o1[1] = x17;
    o1[2] = r5;
    o1[3] = x19;
}

}  // namespace taramil::dct32_lanes

#pragma GCC diagnostic pop
