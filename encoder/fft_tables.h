// The tables of the radix-2 FFTs of both psychoacoustic models, one set per size, built on first
// use and kept.
#pragma once

namespace encoder {

// N = 512 or 1024. `reversed` is the bit-reversal permutation of log2 N bits. For every stage of
// half-span h (1, 2, 4, ..., N/2), the twiddle of offset j < h sits at [h - 1 + j]: 1 + 0i
// advanced by one complex multiplication with cos(pi/h) and -sin(pi/h) per offset, so that the
// rounding follows that recurrence rather than cos and sin of each offset.
template <int N>
struct FftTables {
  int reversed[N];
  double ur[N - 1];
  double ui[N - 1];
};

template <int N>
const FftTables<N>& fft_tables();

}  // namespace encoder
