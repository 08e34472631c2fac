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

// The window pass over the selected half h with column offset k (1..15); sum n goes to
// store(n, sum). Each sum runs over 16 consecutive window coefficients, in tap order.
template <class StoreSum>
void WindowPassTo(const float *w, const float *h, int k, StoreSum store) {
    for (int n = 0; n < 16; ++n) {
        const float *wr = w + 32 * n + 16 - k;
        const float *hr = h + 16 * n;
        float y = wr[0] * hr[0];
#pragma GCC unroll 16
        for (int t = 1; t < 16; t += 2) {
            y -= wr[t] * hr[t];
            if (t + 1 < 16) y += wr[t + 1] * hr[t + 1];
        }
        store(n, y);
    }
    {
        const float *wr = w + 528 - k;
        const float *hr = h + 256;
        float y = wr[0] * hr[0];
#pragma GCC unroll 8
        for (int t = 2; t < 16; t += 2) y += wr[t] * hr[t];
        store(16, y);
    }
    for (int n = 17; n < 32; ++n) {
        const int u = 32 - n;
        const float *wr = w + 32 * u + 15 + k;
        const float *hr = h + 16 * u;
        float y = -(wr[0] * hr[0]);
#pragma GCC unroll 16
        for (int t = 1; t < 15; ++t) y -= wr[-t] * hr[t];
        y -= w[32 * u + 16 + k] * hr[15];
        store(n, y);
    }
}

// Sample n to byte 4n of `out`.
void WindowPass(const float *w, const float *h, int k, uint8_t *out) {
    WindowPassTo(w, h, k, [out](int n, float y) { Store16(out + 4 * n, ToPcm16(y)); });
}

// Sum n to float 2n of `sums`.
void WindowSums(const float *w, const float *h, int k, float *sums) {
    WindowPassTo(w, h, k, [sums](int n, float y) { sums[2 * n] = y; });
}

}  // namespace

template <class Pass, class Out>
void ScalarSynthesis::ChannelTo(const float *block, int channel, Pass pass, Out out) {
    const int c = channel ? 1 : 0;
    if (c == 0) m_ring.position = (m_ring.position - 1) & 15;
    const int p = m_ring.position;
    float *h0 = m_ring.half[c][0];
    float *h1 = m_ring.half[c][1];
    if (p & 1) {
        Dct32(h1 + ((p + 1) & 15), h0 + p, block);
        pass(m_window, h0, p, out);
    } else {
        Dct32(h0 + p, h1 + p + 1, block);
        pass(m_window, h1, p + 1, out);
    }
}

void ScalarSynthesis::Channel(const float *block, int channel, uint8_t *out) {
    ChannelTo(block, channel, WindowPass, out + 2 * (channel ? 1 : 0));
}

void ScalarSynthesis::Channel(const float *block, int channel, float *sums) {
    ChannelTo(block, channel, WindowSums, sums + (channel ? 1 : 0));
}

void ScalarSynthesis::Mono(const float *block, float *sums) {
    Channel(block, 0, sums);
    for (int n = 0; n < 32; ++n) sums[2 * n + 1] = sums[2 * n];
}

void ScalarSynthesis::Mono(const float *block, uint8_t *out) {
    Channel(block, 0, out);
    for (int n = 0; n < 32; ++n) {
        out[4 * n + 2] = out[4 * n];
        out[4 * n + 3] = out[4 * n + 1];
    }
}

}  // namespace taramil
