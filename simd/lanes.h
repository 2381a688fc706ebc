// The lanes the signal kernels compute in: W values side by side, 2 doubles filling a baseline
// register and 4 an AVX2 one. Each lane does what the scalar code would, so a kernel gives the
// same bits on every path. A kernel is written once, as an always-inline body over its lane
// width, and compiled twice, by a plain wrapper and by one marked SIMD_TARGET_AVX2_FMA
// (simd/cpu_path.h), of which SIMD_PICK chooses by the coder's path. (The synthesis windowing,
// which names AVX2 instructions, is included twice instead, once in a SIMD_BEGIN_AVX2_FMA region.)
#pragma once

#include <cstdint>

namespace simd {

template <int W>
struct LanesOf;
template <>
struct LanesOf<2> {
  typedef double doubles __attribute__((vector_size(16)));
  typedef int64_t masks __attribute__((vector_size(16)));
  typedef int32_t ints __attribute__((vector_size(8)));
};
template <>
struct LanesOf<4> {
  typedef double doubles __attribute__((vector_size(32)));
  typedef int64_t masks __attribute__((vector_size(32)));
  typedef int32_t ints __attribute__((vector_size(16)));
};

// W doubles.
template <int W>
using Lanes = typename LanesOf<W>::doubles;
// W masks of a double's width, all bits set or clear, as comparisons of Lanes give them.
template <int W>
using MaskLanes = typename LanesOf<W>::masks;
// W 32-bit integers.
template <int W>
using IntLanes = typename LanesOf<W>::ints;

// Unaligned loads and stores. Lanes go by reference: a 32-byte vector is not returned outside
// AVX functions.
template <class V, class T>
[[gnu::always_inline]] inline void load_lanes(V& v, const T* p) {
  __builtin_memcpy(&v, p, sizeof v);
}
template <class V, class T>
[[gnu::always_inline]] inline void store_lanes(T* p, const V& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// Lanes of x where m is set, of y elsewhere.
template <int W>
[[gnu::always_inline]] inline void choose_lanes(Lanes<W>& out, const MaskLanes<W>& m,
                                                const Lanes<W>& x, const Lanes<W>& y) {
  out = reinterpret_cast<Lanes<W>>((reinterpret_cast<MaskLanes<W>>(x) & m) |
                                   (reinterpret_cast<MaskLanes<W>>(y) & ~m));
}

}  // namespace simd
