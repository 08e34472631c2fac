// Polyphase synthesis on float lanes (see vector_synthesis.h). The sums of outputs
// n = 0..15 take lanes of neighbouring n; those of n = 17..31 are computed for
// u = 32 - n = 1..15 in rising order (their window rows and history rows are u) and
// reversed before they are stored; n = 16 uses only the even taps and is summed alone.
// Both channels of a stereo time slot use the same window rows, so they are summed in
// one pass and stored as whole stereo frames.
#include "synthesis/vector_synthesis.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
// The C library's header is C with _Bool, which only GCC takes in C++.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TARAMIL_GLIBC_CPU_FEATURES 1
#else
#include <cpuid.h>
#endif
#endif

#include "synthesis/dct32_lanes.h"
#include "synthesis/synth_lanes.h"

namespace taramil {

namespace {

// The eight-lane helpers pass vectors by value; they have internal linkage and are always
// inlined into the AVX2 functions, so no call ever uses the ABI the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

using lanes::F4;
using lanes::Lanes;
using lanes::ToPcm16Lanes;

// Which 16-bit slots of the stereo frames a pass writes: one channel's (the other kept),
// one channel's sample into both, or two channels' samples.
enum OutputMode { kLeft, kRight, kMono, kStereo };

template <class V>
[[gnu::always_inline]] inline V Load(const float *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The samples of L output positions (channel 0 in y0, channel 1 in y1 for kStereo)
// stored into L stereo frames at `out`.
template <int L, int Mode>
[[gnu::always_inline]] inline void StorePcm(typename Lanes<L>::F y0, typename Lanes<L>::F y1,
                                            uint8_t *out) {
    using U = typename Lanes<L>::U;
    const U s = U(ToPcm16Lanes<L>(y0));
    const U r = Mode == kStereo ? U(ToPcm16Lanes<L>(y1)) : s;
    if constexpr (std::endian::native == std::endian::little) {
        U v;
        if constexpr (Mode == kLeft || Mode == kRight) {
            U old;
            std::memcpy(&old, out, sizeof old);
            v = Mode == kLeft ? (old & 0xFFFF0000u) | (s & 0xFFFFu) : (old & 0xFFFFu) | (s << 16);
        } else {
            v = (s & 0xFFFFu) | (r << 16);
        }
        std::memcpy(out, &v, sizeof v);
    } else {
        for (int i = 0; i < L; ++i) {
            if (Mode != kRight) out[4 * i] = uint8_t(s[i] & 0xFF), out[4 * i + 1] = uint8_t(s[i] >> 8);
            if (Mode != kLeft) out[4 * i + 2] = uint8_t(r[i] & 0xFF), out[4 * i + 3] = uint8_t(r[i] >> 8);
        }
    }
}

// The same samples as the window sums themselves, unrounded and unclipped, into L stereo
// frames of two floats at `out`.
template <int L, int Mode>
[[gnu::always_inline]] inline void StoreSums(typename Lanes<L>::F y0, typename Lanes<L>::F y1, float *out) {
    if constexpr (Mode == kStereo) {
        // Interleaved: two whole vectors.
        typename Lanes<L>::F low, high;
        if constexpr (L == 4) {
            low = __builtin_shufflevector(y0, y1, 0, 4, 1, 5);
            high = __builtin_shufflevector(y0, y1, 2, 6, 3, 7);
        } else {
            low = __builtin_shufflevector(y0, y1, 0, 8, 1, 9, 2, 10, 3, 11);
            high = __builtin_shufflevector(y0, y1, 4, 12, 5, 13, 6, 14, 7, 15);
        }
        std::memcpy(out, &low, sizeof low);
        std::memcpy(out + L, &high, sizeof high);
        return;
    }
    for (int i = 0; i < L; ++i) {
        if (Mode != kRight) out[2 * i] = y0[i];
        if (Mode == kRight) out[2 * i + 1] = y0[i];
        if (Mode == kMono) out[2 * i + 1] = y0[i];
        if (Mode == kStereo) out[2 * i + 1] = y1[i];
    }
}

// The samples of L output positions, as 16-bit PCM at byte 4n of `out` or, for Sums, as
// window sums at float 2n.
template <int L, int Mode, bool Sums>
[[gnu::always_inline]] inline void Store(typename Lanes<L>::F y0, typename Lanes<L>::F y1, void *out, int n) {
    if constexpr (Sums) {
        StoreSums<L, Mode>(y0, y1, static_cast<float *>(out) + 2 * n);
    } else {
        StorePcm<L, Mode>(y0, y1, static_cast<uint8_t *>(out) + 4 * n);
    }
}

// The window pass over the halves h[c] ([column][row], kStride apart) of C channels with
// column offset k (1..15): the scalar form's sums, L output samples at a time.
template <int L, int Mode, bool Sums>
[[gnu::always_inline]] inline void WindowSums(const float *w, const float *const *h, int k,
                                              void *out) {
    using F = typename Lanes<L>::F;
    constexpr int S = VectorSynthesis::kStride;
    constexpr int C = Mode == kStereo ? 2 : 1;
    // Every load below is one of these three pointers plus a constant.
    const float *const up = w + S * (16 - k);  // tap t of n = 0..16: row 16 - k + t
    const float *const down = w + S * (15 + k);  // tap t of u = 1..15: row 15 + k - t
    const float *hc[2];
    for (int c = 0; c < C; ++c) hc[c] = h[c];
    // n = 0..15: the taps alternately added and subtracted.
#pragma GCC unroll 4
    for (int n = 0; n < 16; n += L) {
        F y[2];
        const F w0 = Load<F>(up + n);
#pragma GCC unroll 2
        for (int c = 0; c < C; ++c) y[c] = w0 * Load<F>(hc[c] + n);
#pragma GCC unroll 16
        for (int t = 1; t < 16; ++t) {
            const F wt = Load<F>(up + S * t + n);
#pragma GCC unroll 2
            for (int c = 0; c < C; ++c) {
                const F p = wt * Load<F>(hc[c] + S * t + n);
                if (t & 1) y[c] -= p;
                else y[c] += p;
            }
        }
        Store<L, Mode, Sums>(y[0], y[C - 1], out, n);
    }
    // n = 16: the even taps of row 16, all added.
    float middle[2];
#pragma GCC unroll 2
    for (int c = 0; c < C; ++c) {
        middle[c] = up[16] * hc[c][16];
#pragma GCC unroll 8
        for (int t = 2; t < 16; t += 2) middle[c] += up[S * t + 16] * hc[c][S * t + 16];
    }
    // u = 32 - n = 1..15: taps 0..14 read row 15 + k - t, tap 15 row 16 + k, all
    // subtracted from zero. The lane past u = 15 carries the middle sample.
#pragma GCC unroll 4
    for (int u = 1; u < 17; u += L) {
        F y[2];
        const F w0 = Load<F>(down + u);
#pragma GCC unroll 2
        for (int c = 0; c < C; ++c) y[c] = -(w0 * Load<F>(hc[c] + u));
#pragma GCC unroll 16
        for (int t = 1; t < 15; ++t) {
            const F wt = Load<F>(down - S * t + u);
#pragma GCC unroll 2
            for (int c = 0; c < C; ++c) y[c] -= wt * Load<F>(hc[c] + S * t + u);
        }
        const F w15 = Load<F>(down + S + u);
#pragma GCC unroll 2
        for (int c = 0; c < C; ++c) {
            y[c] -= w15 * Load<F>(hc[c] + S * 15 + u);
            if (u + L == 17) y[c][L - 1] = middle[c];
            y[c] = Lanes<L>::Reverse(y[c]);
        }
        Store<L, Mode, Sums>(y[0], y[C - 1], out, 33 - u - L);
    }
}

template <int L, bool Sums>
[[gnu::always_inline]] inline void WindowPassLanes(const float *w, const float *const *h, int k,
                                                   int mode, void *out) {
    switch (mode) {
    case kLeft: WindowSums<L, kLeft, Sums>(w, h, k, out); break;
    case kRight: WindowSums<L, kRight, Sums>(w, h, k, out); break;
    case kMono: WindowSums<L, kMono, Sums>(w, h, k, out); break;
    default: WindowSums<L, kStereo, Sums>(w, h, k, out); break;
    }
}

void WindowPass4(const float *w, const float *const *h, int k, int mode, uint8_t *out) {
    WindowPassLanes<4, false>(w, h, k, mode, out);
}
void WindowSums4(const float *w, const float *const *h, int k, int mode, float *out) {
    WindowPassLanes<4, true>(w, h, k, mode, out);
}

#if defined(__x86_64__) || defined(__i386__)
#define TARAMIL_WIDE_LANES 1

// AVX2 without FMA: the multiplies and adds stay separate, as in the scalar form.
__attribute__((target("avx2"))) void WindowPass8(const float *w, const float *const *h, int k,
                                                 int mode, uint8_t *out) {
    WindowPassLanes<8, false>(w, h, k, mode, out);
}
__attribute__((target("avx2"))) void WindowSums8(const float *w, const float *const *h, int k,
                                                 int mode, float *out) {
    WindowPassLanes<8, true>(w, h, k, mode, out);
}

// The transforms of both channels at once, one in each half of the eight lanes.
__attribute__((target("avx2"))) void Dct32ColumnsPair(float *const *out0, float *const *out1,
                                                      const float *left, const float *right) {
    lanes::F8 s[8], o0[4], o1[4];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
        s[j] = __builtin_shufflevector(Load<F4>(left + 4 * j), Load<F4>(right + 4 * j), 0, 1, 2, 3,
                                       4, 5, 6, 7);
    dct32_lanes::Transform(s, o0, o1);
    out0[0][0] = o1[0][0];
    out0[1][0] = o1[0][4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const F4 l0 = __builtin_shufflevector(o0[i], o0[i], 0, 1, 2, 3);
        const F4 r0 = __builtin_shufflevector(o0[i], o0[i], 4, 5, 6, 7);
        const F4 l1 = __builtin_shufflevector(o1[i], o1[i], 0, 1, 2, 3);
        const F4 r1 = __builtin_shufflevector(o1[i], o1[i], 4, 5, 6, 7);
        std::memcpy(out0[0] + 13 - 4 * i, &l0, sizeof l0);
        std::memcpy(out0[1] + 13 - 4 * i, &r0, sizeof r0);
        std::memcpy(out1[0] + 4 * i, &l1, sizeof l1);
        std::memcpy(out1[1] + 4 * i, &r1, sizeof r1);
    }
}
#endif

}  // namespace

bool VectorSynthesis::WideAvailable() {
#if defined(TARAMIL_WIDE_LANES)
    static const bool available = [] {
#if defined(TARAMIL_GLIBC_CPU_FEATURES)
        // The C library has asked the processor at start-up already; asking again costs
        // a dozen cpuid queries, and under a hypervisor each one traps (about a tenth of
        // a millisecond in all, a tenth of a short file's decoding).
        return CPU_FEATURE_ACTIVE(AVX2);
#else
        // AVX2 needs the instructions (leaf 7) and the system saving the 256-bit
        // registers (XCR0 bits 1-2); three queries in all.
        unsigned a, b, c, d;
        __cpuid(0, a, b, c, d);
        if (a < 7) return false;
        __cpuid(1, a, b, c, d);
        constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
        if ((c & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
        unsigned xcr0, xcr0High;
        __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
        if ((xcr0 & 6) != 6) return false;
        __cpuid_count(7, 0, a, b, c, d);
        return (b & (1u << 5)) != 0;
#endif
    }();
    return available;
#else
    return false;
#endif
}

void VectorSynthesis::BuildWindow(int32_t scaleFactor) {
    float window[kSynthWindowSize];
    BuildSynthWindow(window, scaleFactor);
    for (int x = 0; x < 32; ++x)
        for (int r = 0; r <= 16; ++r) m_window[x][r] = window[32 * r + x];
}

void VectorSynthesis::ClearHistory() {
    m_position = 1;
    std::memset(m_history, 0, sizeof m_history);
}

// Where the time slot at the current ring position goes: as in the scalar form, an odd
// position writes out0 into column p + 1 of H1 and out1 into column p of H0, and the
// window runs over H0 with k = p; an even one writes column p of H0 and p + 1 of H1
// and the window runs over H1 with k = p + 1.
VectorSynthesis::Place VectorSynthesis::PlaceOf(int channel) {
    const int p = m_position;
    float(*h)[16][kStride] = m_history[channel];
    if (p & 1) return {h[1][(p + 1) & 15], h[0][p], h[0][0], p};
    return {h[0][p], h[1][p + 1], h[1][0], p + 1};
}

void VectorSynthesis::Channel(const float *block, int channel, uint8_t *out) {
    const int c = channel ? 1 : 0;
    if (c == 0) m_position = (m_position - 1) & 15;
    Run(block, PlaceOf(c), c ? kRight : kLeft, out, nullptr);
}

void VectorSynthesis::Channel(const float *block, int channel, float *sums) {
    const int c = channel ? 1 : 0;
    if (c == 0) m_position = (m_position - 1) & 15;
    Run(block, PlaceOf(c), c ? kRight : kLeft, nullptr, sums);
}

void VectorSynthesis::Mono(const float *block, uint8_t *out) {
    m_position = (m_position - 1) & 15;
    Run(block, PlaceOf(0), kMono, out, nullptr);
}

void VectorSynthesis::Mono(const float *block, float *sums) {
    m_position = (m_position - 1) & 15;
    Run(block, PlaceOf(0), kMono, nullptr, sums);
}

void VectorSynthesis::Run(const float *block, const Place &place, int mode, uint8_t *out, float *sums) {
    Dct32Columns(place.out0, place.out1, block);
    const float *h[1] = {place.half};
    Window(h, place.k, mode, out, sums);
}

void VectorSynthesis::Window(const float *const *h, int k, int mode, uint8_t *out, float *sums) {
#if defined(TARAMIL_WIDE_LANES)
    if (m_wide) {
        if (sums) WindowSums8(m_window[0], h, k, mode, sums);
        else WindowPass8(m_window[0], h, k, mode, out);
        return;
    }
#endif
    if (sums) WindowSums4(m_window[0], h, k, mode, sums);
    else WindowPass4(m_window[0], h, k, mode, out);
}

void VectorSynthesis::Stereo(const float *left, const float *right, uint8_t *out) { StereoTo(left, right, out, nullptr); }

void VectorSynthesis::Stereo(const float *left, const float *right, float *sums) { StereoTo(left, right, nullptr, sums); }

void VectorSynthesis::StereoTo(const float *left, const float *right, uint8_t *out, float *sums) {
    m_position = (m_position - 1) & 15;
    const Place l = PlaceOf(0), r = PlaceOf(1);
    const float *h[2] = {l.half, r.half};
#if defined(TARAMIL_WIDE_LANES)
    if (m_wide) {
        float *const out0[2] = {l.out0, r.out0};
        float *const out1[2] = {l.out1, r.out1};
        Dct32ColumnsPair(out0, out1, left, right);
        Window(h, l.k, kStereo, out, sums);
        return;
    }
#endif
    Dct32Columns(l.out0, l.out1, left);
    Dct32Columns(r.out0, r.out1, right);
    Window(h, l.k, kStereo, out, sums);
}

}  // namespace taramil
