#include "encoder/psycho2/fft_energy_phase.h"

#include <cmath>
#include <utility>

#include "encoder/fft_tables.h"
#include "simd/lanes.h"

namespace encoder {
namespace {

using simd::Lanes;
using simd::load_lanes;
using simd::store_lanes;

// One butterfly on L offsets in lanes: a + b, and (a - b) times the twiddle w.
template <int L>
[[gnu::always_inline]] inline void butterfly(Lanes<L>& ar, Lanes<L>& ai, Lanes<L>& br, Lanes<L>& bi,
                                             const Lanes<L>& wr, const Lanes<L>& wi) {
  const Lanes<L> dr = ar - br;
  const Lanes<L> di = ai - bi;
  ar = ar + br;
  ai = ai + bi;
  br = dr * wr - di * wi;
  bi = dr * wi + di * wr;
}

// The butterfly stages of half-span H = 512 down to 2, W offsets at a time in lanes (fewer
// where the span is shorter), two stages per pass where both have at least W offsets: the four
// values of a butterfly pair of the second stage are outputs of two of the first, so they stay
// in registers between them. Every butterfly is the same arithmetic whatever the order.
template <int H, int W>
[[gnu::always_inline]] inline void butterfly_stages(double* re, double* im,
                                                    const FftTables<MODEL2_FFT_SIZE>& t) {
  const double* ur = t.ur + H - 1;
  const double* ui = t.ui + H - 1;
  if constexpr (H / 2 >= W) {
    constexpr int Q = H / 2;
    const double* ur2 = t.ur + Q - 1;
    const double* ui2 = t.ui + Q - 1;
    for (int i0 = 0; i0 < MODEL2_FFT_SIZE; i0 += 2 * H)
      for (int j = 0; j < Q; j += W) {
        double* r = re + i0 + j;
        double* i = im + i0 + j;
        Lanes<W> r0, i0_, r1, i1, r2, i2, r3, i3, wr, wi;
        load_lanes(r0, r);
        load_lanes(i0_, i);
        load_lanes(r1, r + Q);
        load_lanes(i1, i + Q);
        load_lanes(r2, r + H);
        load_lanes(i2, i + H);
        load_lanes(r3, r + H + Q);
        load_lanes(i3, i + H + Q);
        load_lanes(wr, ur + j);
        load_lanes(wi, ui + j);
        butterfly<W>(r0, i0_, r2, i2, wr, wi);
        load_lanes(wr, ur + Q + j);
        load_lanes(wi, ui + Q + j);
        butterfly<W>(r1, i1, r3, i3, wr, wi);
        load_lanes(wr, ur2 + j);
        load_lanes(wi, ui2 + j);
        butterfly<W>(r0, i0_, r1, i1, wr, wi);
        butterfly<W>(r2, i2, r3, i3, wr, wi);
        store_lanes(r, r0);
        store_lanes(i, i0_);
        store_lanes(r + Q, r1);
        store_lanes(i + Q, i1);
        store_lanes(r + H, r2);
        store_lanes(i + H, i2);
        store_lanes(r + H + Q, r3);
        store_lanes(i + H + Q, i3);
      }
    if constexpr (Q > 2) butterfly_stages<Q / 2, W>(re, im, t);
  } else {
    constexpr int L = H < W ? H : W;
    for (int i0 = 0; i0 < MODEL2_FFT_SIZE; i0 += 2 * H)
      for (int j = 0; j < H; j += L) {
        double* r = re + i0 + j;
        double* i = im + i0 + j;
        Lanes<L> ar, ai, br, bi, wr, wi;
        load_lanes(ar, r);
        load_lanes(ai, i);
        load_lanes(br, r + H);
        load_lanes(bi, i + H);
        load_lanes(wr, ur + j);
        load_lanes(wi, ui + j);
        butterfly<L>(ar, ai, br, bi, wr, wi);
        store_lanes(r, ar);
        store_lanes(i, ai);
        store_lanes(r + H, br);
        store_lanes(i + H, bi);
      }
    if constexpr (H > 2) butterfly_stages<H / 2, W>(re, im, t);
  }
}

void stages_baseline(double* re, double* im, const FftTables<MODEL2_FFT_SIZE>& t) {
  butterfly_stages<MODEL2_FFT_SIZE / 2, 2>(re, im, t);
}

#ifdef SIMD_AVX2_FMA_PATH
SIMD_TARGET_AVX2_FMA void stages_avx2(double* re, double* im, const FftTables<MODEL2_FFT_SIZE>& t) {
  butterfly_stages<MODEL2_FFT_SIZE / 2, 4>(re, im, t);
}
#endif

// Last stage (h = 1, twiddle 1) fused with energy and phase; even positions become lines
// 0..511 after the permutation, so only they carry the energy floor. Of the odd positions only
// 1 (line 512) gets energy and phase: the model reads no line above it, and the phase's atan2
// is the costly part.
void last_stage(double* re, double* im, double* energy, double* phase) {
  for (int p = 0; p < MODEL2_FFT_SIZE; p += 2) {
    const double ar = re[p], ai = im[p];
    const double br = re[p + 1], bi = im[p + 1];
    re[p] = ar + br;
    im[p] = ai + bi;
    re[p + 1] = ar - br;
    im[p + 1] = ai - bi;

    energy[p] = re[p] * re[p] + im[p] * im[p];
    if (energy[p] <= 0.0005) {
      energy[p] = 0.0005;
      phase[p] = 0.0;
    } else {
      phase[p] = std::atan2(im[p], re[p]);
    }
  }
  energy[1] = re[1] * re[1] + im[1] * im[1];
  phase[1] = energy[1] == 0.0 ? 0.0 : std::atan2(im[1], re[1]);
}

}  // namespace

void fft_energy_phase(double* re, double* im, double* energy, double* phase, int n,
                      simd::CpuPath path) {
  if (n != MODEL2_FFT_SIZE) return;
  const FftTables<MODEL2_FFT_SIZE>& tables = fft_tables<MODEL2_FFT_SIZE>();
  SIMD_PICK(path, stages_avx2, stages_baseline)(re, im, tables);
  last_stage(re, im, energy, phase);
  for (int i = 0; i < MODEL2_FFT_SIZE; ++i) {
    const int r = tables.reversed[i];
    if (r <= i) continue;
    std::swap(re[i], re[r]);
    std::swap(im[i], im[r]);
    std::swap(energy[i], energy[r]);
    std::swap(phase[i], phase[r]);
  }
}

}  // namespace encoder
