#include "encoder/psycho2/fft_energy_phase.h"

#include <cmath>
#include <utility>

#include "encoder/fft_tables.h"
#include "encoder/lanes.h"
#include "encoder/libm_calls.h"
#include "format/cpu_path.h"

namespace encoder {
namespace {

// The butterfly stages of half-span H = 512 down to 2, W offsets at a time in lanes (W = 2 for
// the span of 4); each butterfly reads its four values before it writes any and is the same
// arithmetic whatever the order.
template <int H, int W>
[[gnu::always_inline]] inline void butterfly_stages(double* re, double* im,
                                                    const FftTables<MODEL2_FFT_SIZE>& t) {
  constexpr int L = H < W ? H : W;
  const double* ur = t.ur + H - 1;
  const double* ui = t.ui + H - 1;
  for (int i0 = 0; i0 < MODEL2_FFT_SIZE; i0 += 2 * H) {
    double* ra = re + i0;
    double* ia = im + i0;
    double* rb = ra + H;
    double* ib = ia + H;
    for (int j = 0; j < H; j += L) {
      Lanes<L> ar, ai, br, bi, wr, wi;
      load_lanes(ar, ra + j);
      load_lanes(ai, ia + j);
      load_lanes(br, rb + j);
      load_lanes(bi, ib + j);
      load_lanes(wr, ur + j);
      load_lanes(wi, ui + j);
      store_lanes(ra + j, ar + br);
      store_lanes(ia + j, ai + bi);
      const Lanes<L> dr = ar - br;
      const Lanes<L> di = ai - bi;
      store_lanes(rb + j, dr * wr - di * wi);
      store_lanes(ib + j, dr * wi + di * wr);
    }
  }
  if constexpr (H > 2) butterfly_stages<H / 2, W>(re, im, t);
}

void stages_baseline(double* re, double* im, const FftTables<MODEL2_FFT_SIZE>& t) {
  butterfly_stages<MODEL2_FFT_SIZE / 2, 2>(re, im, t);
}

#ifdef FORMAT_AVX2_FMA_PATH
FORMAT_TARGET_AVX2 void stages_avx2(double* re, double* im, const FftTables<MODEL2_FFT_SIZE>& t) {
  butterfly_stages<MODEL2_FFT_SIZE / 2, 4>(re, im, t);
}
#endif

// Last stage (h = 1, twiddle 1) fused with energy and phase; even positions become lines
// 0..511 after the permutation, so only they carry the energy floor.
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
      phase[p] = libm_atan2(im[p], re[p]);
    }
    const int q = p + 1;
    energy[q] = re[q] * re[q] + im[q] * im[q];
    phase[q] = energy[q] == 0.0 ? 0.0 : libm_atan2(im[q], re[q]);
  }
}

}  // namespace

void fft_energy_phase(double* re, double* im, double* energy, double* phase, int n) {
  if (n != MODEL2_FFT_SIZE) return;
  const FftTables<MODEL2_FFT_SIZE>& tables = fft_tables<MODEL2_FFT_SIZE>();
  using Stages = void (*)(double*, double*, const FftTables<MODEL2_FFT_SIZE>&);
  static const Stages stages = [] {
#ifdef FORMAT_AVX2_FMA_PATH
    if (format::cpu_path() == format::CpuPath::AVX2_FMA) return Stages{stages_avx2};
#endif
    return Stages{stages_baseline};
  }();
  stages(re, im, tables);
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
