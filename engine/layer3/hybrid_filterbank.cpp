// Alias reduction and the hybrid filterbank: each subband's 18 lines go through a 36- or
// three 12-point inverse MDCT, are windowed and overlap-added with the previous granule,
// giving 18 time slots of that subband for the polyphase synthesis. The windows carry the
// transforms' output scaling; odd subbands use the sign-alternated windows, which performs
// the frequency inversion at no cost.
//
// The transforms are written once, for a value type that is either one float (one
// subband) or four float lanes (four neighbouring subbands). Each lane runs exactly the
// operations of the one-subband form in the same order, so both give the same bits.
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "layer3/hybrid_filterbank.h"
#include "layer3/layer3_tables.h"

namespace taramil {

namespace {

using Lanes = float __attribute__((vector_size(16)));

// Windows of subbands sb, sb + 1, sb + 2, sb + 3 (sb even): plain, odd, plain, odd.
struct WindowLaneSet {
    alignas(16) Lanes lanes[4][36];
};

WindowLaneSet BuildWindowLanes() {
    const Layer3Tables &k = Layer3Tables::Get();
    WindowLaneSet set;
    for (int t = 0; t < 4; ++t)
        for (int n = 0; n < 36; ++n)
            set.lanes[t][n] = Lanes{k.WindowTable[t][n], k.WindowTableOdd[t][n],
                                    k.WindowTable[t][n], k.WindowTableOdd[t][n]};
    return set;
}

const Lanes (&WindowLanes())[4][36] {
    static const WindowLaneSet set = BuildWindowLanes();
    return set.lanes;
}

// x: the subband's 18 lines, modified in place; prev: the previous overlap; w: the 36
// window values. Writes the 18 output slots to out and the new overlap to next.
template <class T>
inline void Imdct36Core(const Layer3Tables &k, T *x, const T *prev, const T *w, T *out, T *next) {
    const float CosPi3 = k.CosPi3, CosPi6 = k.CosPi6;
    const float *const Dct9Cos = k.Dct9Cos;
    const float *const Dct9Cos18 = k.Dct9Cos18;
    for (int i = 17; i >= 1; --i) x[i] += x[i - 1];
    for (int i = 17; i >= 3; i -= 2) x[i] += x[i - 2];

    T t[18];
    // Even half: a 9-point transform of x[0], x[2], ..., x[16].
    {
        const T a0 = CosPi3 * (x[8] + x[16] - x[4]);
        const T a1 = CosPi3 * x[12];
        T a3 = x[0];
        T a2 = a3 - 2 * a1;
        t[1] = t[7] = a2 - a0;
        t[4] = a2 + 2 * a0;
        a3 = a3 + a1;
        a2 = CosPi6 * (x[10] + x[14] - x[2]);
        t[1] -= a2;
        t[7] += a2;
        const T b0 = Dct9Cos[0] * (x[4] + x[8]);
        const T b1 = Dct9Cos[1] * (x[8] - x[16]);
        const T b2 = Dct9Cos[2] * (x[4] + x[16]);
        t[2] = t[6] = a3 - b0 - b2;
        t[0] = t[8] = a3 + b0 + b1;
        t[3] = t[5] = a3 - b1 + b2;
        T c1 = Dct9Cos18[0] * (x[2] + x[10]);
        T c2 = Dct9Cos18[1] * (x[10] - x[14]);
        T c3 = CosPi6 * x[6];
        const T c0 = c1 + c2 + c3;
        t[0] += c0;
        t[8] -= c0;
        c2 -= c3;
        c1 -= c3;
        c3 = Dct9Cos18[2] * (x[2] + x[14]);
        c1 += c3;
        t[3] += c1;
        t[5] -= c1;
        c2 -= c3;
        t[2] += c2;
        t[6] -= c2;
    }
    // Odd half: x[1], x[3], ..., x[17], with the output scales.
    {
        const float *s = k.Imdct36Scale;
        const T d1 = CosPi3 * x[13];
        const T d2 = CosPi3 * (x[9] + x[17] - x[5]);
        T d3 = x[1] + d1;
        const T d4 = x[1] - 2 * d1;
        const T d5 = d4 - d2;
        T e0 = Dct9Cos[0] * (x[5] + x[9]);
        const T e1 = Dct9Cos[1] * (x[9] - x[17]);
        t[13] = (d4 + 2 * d2) * s[4];
        const T e2 = Dct9Cos[2] * (x[5] + x[17]);
        const T d6 = d3 - e0 - e2;
        e0 = e0 + d3 + e1;
        d3 = d3 + e2 - e1;
        T f2 = Dct9Cos18[0] * (x[3] + x[11]);
        T f4 = Dct9Cos18[1] * (x[11] - x[15]);
        const T f7 = CosPi6 * x[7];
        T f1 = f2 + f4 + f7;
        t[17] = (e0 + f1) * s[0];
        t[9] = (e0 - f1) * s[8];
        f1 = Dct9Cos18[2] * (x[3] + x[15]);
        f2 = f2 + f1 - f7;
        t[14] = (d3 + f2) * s[3];
        const T g0 = CosPi6 * (x[11] + x[15] - x[3]);
        t[12] = (d3 - f2) * s[5];
        f4 = f4 - f1 - f7;
        t[16] = (d5 - g0) * s[1];
        t[10] = (d5 + g0) * s[7];
        t[15] = (d6 + f4) * s[2];
        t[11] = (d6 - f4) * s[6];
    }
    for (int v = 0; v < 9; ++v) {
        const T p = t[v] + t[17 - v];
        next[9 + v] = p * w[27 + v];
        next[8 - v] = p * w[26 - v];
        const T q = t[v] - t[17 - v];
        out[8 - v] = prev[8 - v] + q * w[8 - v];
        out[9 + v] = prev[9 + v] + q * w[9 + v];
    }
}

// Three 12-point transforms of the interleaved windows (lines 3k + m of window m), each
// windowed and placed from slot 6 + 6m of the 36-slot span.
template <class T>
inline void Imdct12Core(const Layer3Tables &k, const T *x, const T *prev, const T *w, T *out,
                        T *next) {
    const float CosPi3 = k.CosPi3, CosPi6 = k.CosPi6;
    const float *const Imdct12Scale = k.Imdct12Scale;
    for (int n = 0; n < 18; ++n) {
        out[n] = prev[n];
        next[n] = T{};
    }
    for (int m = 0; m < 3; ++m) {
        const T *xm = x + m;
        T p0 = xm[0], p1 = xm[3] + xm[0], p2 = xm[6] + xm[3];
        T p3 = xm[9] + xm[6], p4 = xm[12] + xm[9], p5 = xm[15] + xm[12];
        p5 += p3;
        p3 += p1;
        p2 *= CosPi6;
        p3 *= CosPi6;
        T q1 = p0 - p4;
        const T q2 = (p1 - p5) * Imdct12Scale[1];
        const T q0 = q1 + q2;
        q1 = q1 - q2;
        p0 += p4 * CosPi3;
        p4 = p0 + p2;
        p0 -= p2;
        p1 += p5 * CosPi3;
        p5 = (p1 + p3) * Imdct12Scale[0];
        p1 = (p1 - p3) * Imdct12Scale[2];
        p3 = p4 + p5;
        p4 -= p5;
        p2 = p0 + p1;
        p0 -= p1;
        const T y[12] = {p0 * w[0], q1 * w[1],  p4 * w[2],  p4 * w[3],
                         q1 * w[4], p0 * w[5],  p2 * w[6],  q0 * w[7],
                         p3 * w[8], p3 * w[9],  q0 * w[10], p2 * w[11]};
        for (int n = 0; n < 12; ++n) {
            const int slot = 6 + 6 * m + n;
            if (slot < 18) out[slot] += y[n];
            else next[slot - 18] += y[n];
        }
    }
}

inline Lanes Gather(const float *p, int k) {
    return Lanes{p[k], p[18 + k], p[36 + k], p[54 + k]};
}

// The 18 values of four subbands (18 floats apart) as 18 lanes, and back.
inline void ToLanes(const float *p, Lanes *v) {
#if defined(__SSE2__)
    for (int k = 0; k < 16; k += 4) {
        __m128 r0 = _mm_loadu_ps(p + k), r1 = _mm_loadu_ps(p + 18 + k);
        __m128 r2 = _mm_loadu_ps(p + 36 + k), r3 = _mm_loadu_ps(p + 54 + k);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        v[k] = Lanes(r0);
        v[k + 1] = Lanes(r1);
        v[k + 2] = Lanes(r2);
        v[k + 3] = Lanes(r3);
    }
    v[16] = Gather(p, 16);
    v[17] = Gather(p, 17);
#else
    for (int k = 0; k < 18; ++k) v[k] = Gather(p, k);
#endif
}

inline void FromLanes(const Lanes *v, float *p) {
#if defined(__SSE2__)
    for (int k = 0; k < 16; k += 4) {
        __m128 r0 = __m128(v[k]), r1 = __m128(v[k + 1]);
        __m128 r2 = __m128(v[k + 2]), r3 = __m128(v[k + 3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(p + k, r0);
        _mm_storeu_ps(p + 18 + k, r1);
        _mm_storeu_ps(p + 36 + k, r2);
        _mm_storeu_ps(p + 54 + k, r3);
    }
    for (int k = 16; k < 18; ++k)
        for (int i = 0; i < 4; ++i) p[18 * i + k] = v[k][i];
#else
    for (int k = 0; k < 18; ++k)
        for (int i = 0; i < 4; ++i) p[18 * i + k] = v[k][i];
#endif
}

// Time slot n of four subbands goes to out[32 n .. 32 n + 3].
inline void StoreColumns(const Lanes *v, float *out) {
#if defined(__SSE2__)
    for (int n = 0; n < 18; ++n) _mm_storeu_ps(out + 32 * n, __m128(v[n]));
#else
    for (int n = 0; n < 18; ++n) std::memcpy(out + 32 * n, &v[n], sizeof(Lanes));
#endif
}

void Imdct36With(const Layer3Tables &k, float *x, const float *prev, float *next,
                 const float *w, float *out) {
    float slots[18];
    Imdct36Core<float>(k, x, prev, w, slots, next);
    for (int n = 0; n < 18; ++n) out[32 * n] = slots[n];
}

void Imdct12With(const Layer3Tables &k, const float *x, const float *prev, float *next,
                 const float *w, float *out) {
    float slots[18];
    Imdct12Core<float>(k, x, prev, w, slots, next);
    for (int n = 0; n < 18; ++n) out[32 * n] = slots[n];
}

void Imdct36FourWith(const Layer3Tables &k, const Lanes (&lanes)[4][36], const float *lines,
                     const float *prev, float *next, int blockType, float *out) {
    Lanes x[18], before[18], slots[18], after[18];
    ToLanes(lines, x);
    ToLanes(prev, before);
    Imdct36Core<Lanes>(k, x, before, lanes[blockType], slots, after);
    StoreColumns(slots, out);
    FromLanes(after, next);
}

void Imdct12FourWith(const Layer3Tables &k, const Lanes (&lanes)[4][36], const float *lines,
                     const float *prev, float *next, float *out) {
    Lanes x[18], before[18], slots[18], after[18];
    ToLanes(lines, x);
    ToLanes(prev, before);
    Imdct12Core<Lanes>(k, x, before, lanes[2], slots, after);
    StoreColumns(slots, out);
    FromLanes(after, next);
}

}  // namespace

void Imdct36(float *x, const float *prev, float *next, const float *w, float *out) {
    Imdct36With(Layer3Tables::Get(), x, prev, next, w, out);
}

void Imdct12(const float *x, const float *prev, float *next, const float *w, float *out) {
    Imdct12With(Layer3Tables::Get(), x, prev, next, w, out);
}

void Imdct36Four(const float *lines, const float *prev, float *next, int blockType, float *out) {
    Imdct36FourWith(Layer3Tables::Get(), WindowLanes(), lines, prev, next, blockType, out);
}

void Imdct12Four(const float *lines, const float *prev, float *next, float *out) {
    Imdct12FourWith(Layer3Tables::Get(), WindowLanes(), lines, prev, next, out);
}

void Antialias(float *lines, const GranuleInfo &gi) {
    const Layer3Tables &k = Layer3Tables::Get();
    const float *const AliasCs = k.AliasCs;
    const float *const AliasCa = k.AliasCa;
    int boundaries;
    if (gi.block_type == 2) boundaries = gi.mixed_block_flag ? 1 : 0;
    else boundaries = gi.activeSubbands - 1;
#if defined(__SSE2__)
    // The eight butterflies of a boundary as two groups of four lanes; the lines below
    // the boundary run downwards, so they are reversed into the lanes and back.
    const __m128 cs0 = _mm_loadu_ps(AliasCs), cs1 = _mm_loadu_ps(AliasCs + 4);
    const __m128 ca0 = _mm_loadu_ps(AliasCa), ca1 = _mm_loadu_ps(AliasCa + 4);
    constexpr int kReverse = _MM_SHUFFLE(0, 1, 2, 3);
    for (int k = 1; k <= boundaries; ++k) {
        float *edge = lines + 18 * k;
        const __m128 a0 = _mm_shuffle_ps(_mm_loadu_ps(edge - 4), _mm_loadu_ps(edge - 4), kReverse);
        const __m128 a1 = _mm_shuffle_ps(_mm_loadu_ps(edge - 8), _mm_loadu_ps(edge - 8), kReverse);
        const __m128 b0 = _mm_loadu_ps(edge), b1 = _mm_loadu_ps(edge + 4);
        const __m128 na0 = _mm_sub_ps(_mm_mul_ps(a0, cs0), _mm_mul_ps(b0, ca0));
        const __m128 na1 = _mm_sub_ps(_mm_mul_ps(a1, cs1), _mm_mul_ps(b1, ca1));
        _mm_storeu_ps(edge, _mm_add_ps(_mm_mul_ps(b0, cs0), _mm_mul_ps(a0, ca0)));
        _mm_storeu_ps(edge + 4, _mm_add_ps(_mm_mul_ps(b1, cs1), _mm_mul_ps(a1, ca1)));
        _mm_storeu_ps(edge - 4, _mm_shuffle_ps(na0, na0, kReverse));
        _mm_storeu_ps(edge - 8, _mm_shuffle_ps(na1, na1, kReverse));
    }
#else
    for (int k = 1; k <= boundaries; ++k) {
        float *edge = lines + 18 * k;
        for (int j = 0; j < 8; ++j) {
            const float a = edge[-1 - j];
            const float b = edge[j];
            edge[-1 - j] = a * AliasCs[j] - b * AliasCa[j];
            edge[j] = b * AliasCs[j] + a * AliasCa[j];
        }
    }
#endif
}

void HybridSynthesis(float *lines, ChannelOverlap &overlap, float (*subbandSamples)[32],
                     const GranuleInfo &gi) {
    const Layer3Tables &k = Layer3Tables::Get();
    const Lanes(&lanes)[4][36] = WindowLanes();
    const float(&WindowTable)[4][36] = k.WindowTable;
    const float(&WindowTableOdd)[4][36] = k.WindowTableOdd;
    float *prev = overlap.half[overlap.select];
    overlap.select = 1 - overlap.select;
    float *next = overlap.half[overlap.select];
    float *column = &subbandSamples[0][0];

    // Subbands go in pairs (an odd activeSubbands transforms one more), four at a time
    // where two pairs remain.
    int sb = 0;
    if (gi.mixed_block_flag) {
        Imdct36With(k, lines, prev, next, WindowTable[0], column);
        Imdct36With(k, lines + 18, prev + 18, next + 18, WindowTableOdd[0], column + 1);
        sb = 2;
    }
    if (gi.block_type == 2) {
        for (; sb + 2 < gi.activeSubbands; sb += 4)
            Imdct12FourWith(k, lanes, lines + 18 * sb, prev + 18 * sb, next + 18 * sb,
                            column + sb);
        for (; sb < gi.activeSubbands; sb += 2) {
            Imdct12With(k, lines + 18 * sb, prev + 18 * sb, next + 18 * sb, WindowTable[2],
                        column + sb);
            Imdct12With(k, lines + 18 * sb + 18, prev + 18 * sb + 18, next + 18 * sb + 18,
                        WindowTableOdd[2], column + sb + 1);
        }
    } else {
        const int t = gi.block_type;
        for (; sb + 2 < gi.activeSubbands; sb += 4)
            Imdct36FourWith(k, lanes, lines + 18 * sb, prev + 18 * sb, next + 18 * sb, t,
                            column + sb);
        for (; sb < gi.activeSubbands; sb += 2) {
            Imdct36With(k, lines + 18 * sb, prev + 18 * sb, next + 18 * sb, WindowTable[t],
                        column + sb);
            Imdct36With(k, lines + 18 * sb + 18, prev + 18 * sb + 18, next + 18 * sb + 18,
                        WindowTableOdd[t], column + sb + 1);
        }
    }
    // Subbands above the active ones only release the previous overlap.
    for (; sb + 4 <= 32; sb += 4) {
        Lanes held[18];
        ToLanes(prev + 18 * sb, held);
        StoreColumns(held, column + sb);
        std::memset(next + 18 * sb, 0, 4 * 18 * sizeof(float));
    }
    for (; sb < 32; ++sb) {
        for (int n = 0; n < 18; ++n) column[32 * n + sb] = prev[18 * sb + n];
        std::memset(next + 18 * sb, 0, 18 * sizeof(float));
    }
}

}  // namespace taramil
