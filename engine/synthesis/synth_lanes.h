// Float lanes for the lane form of the synthesis (GCC / Clang vector types): four lanes
// (SSE2 on x86-64) or eight (AVX2, only inside functions built for it), and the lane
// form of ToPcm16.
#pragma once

#include <cstdint>

#pragma GCC diagnostic push
// Eight-lane vectors pass by value only between always-inlined helpers of functions
// built for AVX2; no call ever uses the ABI this warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace taramil::lanes {

using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using U4 = uint32_t __attribute__((vector_size(16)));
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
using U8 = uint32_t __attribute__((vector_size(32)));

template <int L>
struct Lanes;
template <>
struct Lanes<4> {
    using F = F4;
    using I = I4;
    using U = U4;
    [[gnu::always_inline]] static F Reverse(F v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
    [[gnu::always_inline]] static F Splat(float x) { return F{x, x, x, x}; }
};
template <>
struct Lanes<8> {
    using F = F8;
    using I = I8;
    using U = U8;
    [[gnu::always_inline]] static F Reverse(F v) {
        return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    }
    [[gnu::always_inline]] static F Splat(float x) { return F{x, x, x, x, x, x, x, x}; }
};

// Window sums to 16-bit samples in 32-bit lanes, as ToPcm16: a NaN gives 0, sums above
// 32767 give 32767 and sums below -32768 give -32768, the rest are truncated toward zero.
template <int L>
[[gnu::always_inline]] inline typename Lanes<L>::I ToPcm16Lanes(typename Lanes<L>::F y) {
    using F = typename Lanes<L>::F;
    using I = typename Lanes<L>::I;
    const F zero = {};
    const F high = Lanes<L>::Splat(32767.0f);
    const F low = Lanes<L>::Splat(-32768.0f);
    y = y == y ? y : zero;
    y = y > high ? high : y;
    y = y < low ? low : y;
    return __builtin_convertvector(y, I);
}

}  // namespace taramil::lanes

#pragma GCC diagnostic pop
