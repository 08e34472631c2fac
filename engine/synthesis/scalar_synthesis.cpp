// Polyphase synthesis one float at a time: per time slot and channel, one 32-point
// transform into the history ring, then 32 window sums of 16 taps each over the last 16
// slots. The volume factor is folded into the window, so it costs nothing per sample.
#include "synthesis/scalar_synthesis.h"

namespace taramil {

void BuildSynthWindow(float *window, int32_t scaleFactor) {
    // Walk D[0..511] column by column of the 17 x 32 layout: coefficient i goes to row
    // i mod 32, column i div 32 (and its copy 16 further on). Rows beyond 16 are never
    // read. The second half of the window mirrors the first: D[512 - i] = -D[i], except
    // at multiples of 64, where the prototype's sign change makes it +D[i].
    int p = 0;
    double g = -double(scaleFactor);
    for (int i = 0; i < 512; ++i) {
        const int j = i < 256 ? i : 512 - i;
        if (p < 528) {
            const float v = float(g * SynthWindowIntegers[j] / 65536.0);
            window[p] = v;
            window[p + 16] = v;
        }
        p += 32;
        if (i % 32 == 31) p -= 1023;
        if (i % 64 == 63) g = -g;
    }
}

namespace {

inline void Store16(uint8_t *out, int32_t sample) {
    out[0] = uint8_t(sample & 0xFF);
    out[1] = uint8_t((sample >> 8) & 0xFF);
}

// The window pass over the selected half h with column offset k (1..15); sample n goes to
// byte 4n of `out`. Each sum runs over 16 consecutive window coefficients, in tap order.
void WindowPass(const float *w, const float *h, int k, uint8_t *out) {
    for (int n = 0; n < 16; ++n) {
        const float *wr = w + 32 * n + 16 - k;
        const float *hr = h + 16 * n;
        float y = wr[0] * hr[0];
#pragma GCC unroll 16
        for (int t = 1; t < 16; t += 2) {
            y -= wr[t] * hr[t];
            if (t + 1 < 16) y += wr[t + 1] * hr[t + 1];
        }
        Store16(out + 4 * n, ToPcm16(y));
    }
    {
        const float *wr = w + 528 - k;
        const float *hr = h + 256;
        float y = wr[0] * hr[0];
#pragma GCC unroll 8
        for (int t = 2; t < 16; t += 2) y += wr[t] * hr[t];
        Store16(out + 4 * 16, ToPcm16(y));
    }
    for (int n = 17; n < 32; ++n) {
        const int u = 32 - n;
        const float *wr = w + 32 * u + 15 + k;
        const float *hr = h + 16 * u;
        float y = -(wr[0] * hr[0]);
#pragma GCC unroll 16
        for (int t = 1; t < 15; ++t) y -= wr[-t] * hr[t];
        y -= w[32 * u + 16 + k] * hr[15];
        Store16(out + 4 * n, ToPcm16(y));
    }
}

}  // namespace

void ScalarSynthesis::Channel(const float *block, int channel, uint8_t *out) {
    const int c = channel ? 1 : 0;
    if (c == 0) m_ring.position = (m_ring.position - 1) & 15;
    const int p = m_ring.position;
    float *h0 = m_ring.half[c][0];
    float *h1 = m_ring.half[c][1];
    if (p & 1) {
        Dct32(h1 + ((p + 1) & 15), h0 + p, block);
        WindowPass(m_window, h0, p, out + 2 * c);
    } else {
        Dct32(h0 + p, h1 + p + 1, block);
        WindowPass(m_window, h1, p + 1, out + 2 * c);
    }
}

void ScalarSynthesis::Mono(const float *block, uint8_t *out) {
    Channel(block, 0, out);
    for (int n = 0; n < 32; ++n) {
        out[4 * n + 2] = out[4 * n];
        out[4 * n + 3] = out[4 * n + 1];
    }
}

}  // namespace taramil
