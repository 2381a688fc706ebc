// W doubles side by side for the signal kernels: 2 fill a baseline register, 4 an AVX2 one.
// Each lane does what the scalar code would, so a kernel gives the same bits on every path.
#pragma once

namespace encoder {

typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));

template <int W>
struct LanesOf;
template <>
struct LanesOf<2> {
  using type = Lanes2;
};
template <>
struct LanesOf<4> {
  using type = Lanes4;
};
template <int W>
using Lanes = typename LanesOf<W>::type;

// Unaligned loads and stores. Lanes go by reference: a 32-byte vector is not returned outside
// AVX functions.
template <class V>
[[gnu::always_inline]] inline void load_lanes(V& v, const double* p) {
  __builtin_memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store_lanes(double* p, const V& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

}  // namespace encoder
