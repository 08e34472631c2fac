// Alias reduction and the hybrid filterbank: each subband's 18 lines go through a 36- or
// three 12-point inverse MDCT, are windowed and overlap-added with the previous granule,
// giving 18 time slots of that subband for the polyphase synthesis. The windows carry the
// transforms' output scaling; odd subbands use the sign-alternated windows, which performs
// the frequency inversion at no cost.
#include <cstring>

#include "layer3/frame_decoder.h"
#include "layer3/layer3_tables.h"

namespace taramil {

void FrameDecoder::Antialias(float *lines, const GranuleInfo &gi) {
    int boundaries;
    if (gi.block_type == 2) boundaries = gi.mixed_block_flag ? 1 : 0;
    else boundaries = gi.activeSubbands - 1;
    for (int k = 1; k <= boundaries; ++k) {
        float *edge = lines + 18 * k;
        for (int j = 0; j < 8; ++j) {
            const float a = edge[-1 - j];
            const float b = edge[j];
            edge[-1 - j] = a * AliasCs[j] - b * AliasCa[j];
            edge[j] = b * AliasCs[j] + a * AliasCa[j];
        }
    }
}

void Imdct36(float *x, const float *prev, float *next, const float *w, float *out) {
    for (int i = 17; i >= 1; --i) x[i] += x[i - 1];
    for (int i = 17; i >= 3; i -= 2) x[i] += x[i - 2];

    float t[18];
    // Even half: a 9-point transform of x[0], x[2], ..., x[16].
    {
        const float a0 = CosPi3 * (x[8] + x[16] - x[4]);
        const float a1 = CosPi3 * x[12];
        float a3 = x[0];
        float a2 = a3 - 2 * a1;
        t[1] = t[7] = a2 - a0;
        t[4] = a2 + 2 * a0;
        a3 = a3 + a1;
        a2 = CosPi6 * (x[10] + x[14] - x[2]);
        t[1] -= a2;
        t[7] += a2;
        const float b0 = Dct9Cos[0] * (x[4] + x[8]);
        const float b1 = Dct9Cos[1] * (x[8] - x[16]);
        const float b2 = Dct9Cos[2] * (x[4] + x[16]);
        t[2] = t[6] = a3 - b0 - b2;
        t[0] = t[8] = a3 + b0 + b1;
        t[3] = t[5] = a3 - b1 + b2;
        float c1 = Dct9Cos18[0] * (x[2] + x[10]);
        float c2 = Dct9Cos18[1] * (x[10] - x[14]);
        float c3 = CosPi6 * x[6];
        const float c0 = c1 + c2 + c3;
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
        const float *s = Imdct36Scale;
        const float d1 = CosPi3 * x[13];
        const float d2 = CosPi3 * (x[9] + x[17] - x[5]);
        float d3 = x[1] + d1;
        const float d4 = x[1] - 2 * d1;
        const float d5 = d4 - d2;
        float e0 = Dct9Cos[0] * (x[5] + x[9]);
        const float e1 = Dct9Cos[1] * (x[9] - x[17]);
        t[13] = (d4 + 2 * d2) * s[4];
        const float e2 = Dct9Cos[2] * (x[5] + x[17]);
        const float d6 = d3 - e0 - e2;
        e0 = e0 + d3 + e1;
        d3 = d3 + e2 - e1;
        float f2 = Dct9Cos18[0] * (x[3] + x[11]);
        float f4 = Dct9Cos18[1] * (x[11] - x[15]);
        const float f7 = CosPi6 * x[7];
        float f1 = f2 + f4 + f7;
        t[17] = (e0 + f1) * s[0];
        t[9] = (e0 - f1) * s[8];
        f1 = Dct9Cos18[2] * (x[3] + x[15]);
        f2 = f2 + f1 - f7;
        t[14] = (d3 + f2) * s[3];
        const float g0 = CosPi6 * (x[11] + x[15] - x[3]);
        t[12] = (d3 - f2) * s[5];
        f4 = f4 - f1 - f7;
        t[16] = (d5 - g0) * s[1];
        t[10] = (d5 + g0) * s[7];
        t[15] = (d6 + f4) * s[2];
        t[11] = (d6 - f4) * s[6];
    }
    for (int v = 0; v < 9; ++v) {
        const float p = t[v] + t[17 - v];
        next[9 + v] = p * w[27 + v];
        next[8 - v] = p * w[26 - v];
        const float q = t[v] - t[17 - v];
        out[32 * (8 - v)] = prev[8 - v] + q * w[8 - v];
        out[32 * (9 + v)] = prev[9 + v] + q * w[9 + v];
    }
}

void Imdct12(const float *x, const float *prev, float *next, const float *w, float *out) {
    float acc[18];  // slots 6-17 of the span, on top of the previous overlap
    for (int n = 0; n < 6; ++n) out[32 * n] = prev[n];
    for (int n = 6; n < 18; ++n) acc[n] = prev[n];
    float nxt[18] = {};
    for (int m = 0; m < 3; ++m) {
        const float *xm = x + m;
        float p0 = xm[0], p1 = xm[3] + xm[0], p2 = xm[6] + xm[3];
        float p3 = xm[9] + xm[6], p4 = xm[12] + xm[9], p5 = xm[15] + xm[12];
        p5 += p3;
        p3 += p1;
        p2 *= CosPi6;
        p3 *= CosPi6;
        float q1 = p0 - p4;
        const float q2 = (p1 - p5) * Imdct12Scale[1];
        const float q0 = q1 + q2;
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
        const float y[12] = {p0 * w[0], q1 * w[1],  p4 * w[2],  p4 * w[3],
                             q1 * w[4], p0 * w[5],  p2 * w[6],  q0 * w[7],
                             p3 * w[8], p3 * w[9],  q0 * w[10], p2 * w[11]};
        // Window m's outputs start at slot 6 + 6m of the 36-slot span.
        for (int n = 0; n < 12; ++n) {
            const int slot = 6 + 6 * m + n;
            if (slot < 18) acc[slot] += y[n];
            else nxt[slot - 18] += y[n];
        }
    }
    for (int n = 6; n < 18; ++n) out[32 * n] = acc[n];
    std::memcpy(next, nxt, sizeof nxt);
}

void FrameDecoder::HybridSynthesis(float *lines, float (*subbandSamples)[32], int channel,
                                   const GranuleInfo &gi) {
    float *prev = OverlapBuffer[channel][OverlapSelect[channel]];
    OverlapSelect[channel] = 1 - OverlapSelect[channel];
    float *next = OverlapBuffer[channel][OverlapSelect[channel]];
    float *column = &subbandSamples[0][0];

    int sb = 0;
    if (gi.mixed_block_flag) {
        Imdct36(lines, prev, next, WindowTable[0], column);
        Imdct36(lines + 18, prev + 18, next + 18, WindowTableOdd[0], column + 1);
        sb = 2;
    }
    if (gi.block_type == 2) {
        for (; sb < gi.activeSubbands; sb += 2) {
            Imdct12(lines + 18 * sb, prev + 18 * sb, next + 18 * sb, WindowTable[2],
                    column + sb);
            Imdct12(lines + 18 * sb + 18, prev + 18 * sb + 18, next + 18 * sb + 18,
                    WindowTableOdd[2], column + sb + 1);
        }
    } else {
        const int t = gi.block_type;
        for (; sb < gi.activeSubbands; sb += 2) {
            Imdct36(lines + 18 * sb, prev + 18 * sb, next + 18 * sb, WindowTable[t],
                    column + sb);
            Imdct36(lines + 18 * sb + 18, prev + 18 * sb + 18, next + 18 * sb + 18,
                    WindowTableOdd[t], column + sb + 1);
        }
    }
    // Subbands above the active ones only release the previous overlap.
    for (; sb < 32; ++sb) {
        for (int n = 0; n < 18; ++n) column[32 * n + sb] = prev[18 * sb + n];
        std::memset(next + 18 * sb, 0, 18 * sizeof(float));
    }
}

}  // namespace taramil
