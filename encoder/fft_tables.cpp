/*
 * Builds the bit-reversed index order and twiddle factors of a radix-2 FFT, once per size on first
 * request, then shares them read-only.
 */
#include "encoder/fft_tables.h"

#include <cmath>

#include "format/pi.h"

namespace encoder {
namespace {

template <int N>
FftTables<N> build_fft_tables() {
  FftTables<N> t;
  int bits = 0;
  while ((1 << bits) < N) ++bits;
  for (int i = 0; i < N; ++i) {
    int r = 0;
    // For N = 512, i = 1 maps to 256.
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    t.reversed[i] = r;
  }
  for (int h = 1; h < N; h *= 2) {
    const double wr = std::cos(format::PI / h);
    const double wi = -std::sin(format::PI / h);
    double ur = 1.0;
    double ui = 0.0;
    for (int j = 0; j < h; ++j) {
      // Stage h starts at h - 1, after the 1 + 2 + ... + h/2 earlier factors.
      t.ur[h - 1 + j] = ur;
      t.ui[h - 1 + j] = ui;
      // The ui update still needs the old ur.
      const double next_ur = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = next_ur;
    }
  }
  return t;
}

}  // namespace

template <int N>
const FftTables<N>& fft_tables() {
  static const FftTables<N> tables = build_fft_tables<N>();
  return tables;
}

template const FftTables<512>& fft_tables<512>();
template const FftTables<1024>& fft_tables<1024>();

}  // namespace encoder
