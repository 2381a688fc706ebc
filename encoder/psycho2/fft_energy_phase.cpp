#include "encoder/psycho2/fft_energy_phase.h"

#include <cmath>
#include <utility>

#include "format/cpu_path.h"
#include "format/pi.h"

namespace encoder {
namespace {

constexpr int STAGES = 10;
using format::PI;

// Per stage s = 0..8 (half-span h = 512 >> s) the twiddle of every offset j < h, from 1 + 0i
// advanced by one complex multiplication with cos(pi/h), -sin(pi/h) per offset: the rounding
// follows that recurrence rather than direct cos/sin per offset. Stage s's twiddles sit at
// [h - 1 .. 2h - 2]. Also the bit-reversal permutation.
struct FftTables {
  double ur[MODEL2_FFT_SIZE];
  double ui[MODEL2_FFT_SIZE];
  int reversed[MODEL2_FFT_SIZE];
};

int bit_reverse(int i) {
  int r = 0;
  for (int b = 0; b < STAGES; ++b) r |= ((i >> b) & 1) << (STAGES - 1 - b);
  return r;
}

FftTables build_tables() {
  FftTables t{};
  for (int s = 0; s < STAGES - 1; ++s) {
    const int h = (MODEL2_FFT_SIZE / 2) >> s;
    const double wr = std::cos(PI / h);
    const double wi = -std::sin(PI / h);
    double ur = 1.0;
    double ui = 0.0;
    for (int j = 0; j < h; ++j) {
      t.ur[h - 1 + j] = ur;
      t.ui[h - 1 + j] = ui;
      const double next_ur = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = next_ur;
    }
  }
  for (int i = 0; i < MODEL2_FFT_SIZE; ++i) t.reversed[i] = bit_reverse(i);
  return t;
}

const FftTables& fft_tables() {
  static const FftTables tables = build_tables();
  return tables;
}

// The butterfly stages of half-span H = 512 down to 2, offsets innermost so that they run side
// by side; each butterfly is the same arithmetic whatever the order.
template <int H>
[[gnu::always_inline]] inline void butterfly_stages(double* re, double* im, const FftTables& t) {
  const double* ur = t.ur + H - 1;
  const double* ui = t.ui + H - 1;
  for (int i0 = 0; i0 < MODEL2_FFT_SIZE; i0 += 2 * H) {
    double* ra = re + i0;
    double* ia = im + i0;
    double* rb = ra + H;
    double* ib = ia + H;
    for (int j = 0; j < H; ++j) {
      const double ar = ra[j], ai = ia[j];
      const double br = rb[j], bi = ib[j];
      ra[j] = ar + br;
      ia[j] = ai + bi;
      const double dr = ar - br;
      const double di = ai - bi;
      rb[j] = dr * ur[j] - di * ui[j];
      ib[j] = dr * ui[j] + di * ur[j];
    }
  }
  if constexpr (H > 2) butterfly_stages<H / 2>(re, im, t);
}

void stages_baseline(double* re, double* im, const FftTables& t) {
  butterfly_stages<MODEL2_FFT_SIZE / 2>(re, im, t);
}

#ifdef FORMAT_AVX2_FMA_PATH
FORMAT_TARGET_AVX2 void stages_avx2(double* re, double* im, const FftTables& t) {
  butterfly_stages<MODEL2_FFT_SIZE / 2>(re, im, t);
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
      phase[p] = std::atan2(im[p], re[p]);
    }
    const int q = p + 1;
    energy[q] = re[q] * re[q] + im[q] * im[q];
    phase[q] = energy[q] == 0.0 ? 0.0 : std::atan2(im[q], re[q]);
  }
}

}  // namespace

void fft_energy_phase(double* re, double* im, double* energy, double* phase, int n) {
  if (n != MODEL2_FFT_SIZE) return;
  const FftTables& tables = fft_tables();
  using Stages = void (*)(double*, double*, const FftTables&);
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
