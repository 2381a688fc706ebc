#include "encoder/psycho1/line_levels.h"

#include <cmath>
#include <utility>

#include "encoder/fft_tables.h"
#include "encoder/libm_calls.h"
#include "format/cpu_path.h"
#include "format/pi.h"

namespace encoder {
namespace {

using format::PI;

template <int N>
struct Window {
  double h[N];
  Window() {
    for (int n = 0; n < N; ++n)
      h[n] = (std::sqrt(8.0 / 3.0) / 2.0) * (1.0 - std::cos(2.0 * PI * n / N)) / N;
  }
};

template <int N>
void window_block(double* block) {
  static const Window<N> window;
  for (int n = 0; n < N; ++n) block[n] = block[n] * window.h[n];
}

// The butterflies of the stage of span 2 HALF, offsets innermost so that they run side by side,
// then the next stage; each butterfly is the same arithmetic whatever the order.
template <int N, int HALF>
[[gnu::always_inline]] inline void fft_stages(double* re, double* im, const FftTables<N>& t) {
  const double* ur = t.ur + HALF - 1;
  const double* ui = t.ui + HALF - 1;
  for (int a0 = 0; a0 < N; a0 += 2 * HALF) {
    double* re_a = re + a0;
    double* im_a = im + a0;
    double* re_b = re_a + HALF;
    double* im_b = im_a + HALF;
    for (int j = 0; j < HALF; ++j) {
      const double tr = ur[j] * re_b[j] - ui[j] * im_b[j];
      const double ti = ur[j] * im_b[j] + ui[j] * re_b[j];
      re_b[j] = re_a[j] - tr;
      im_b[j] = im_a[j] - ti;
      re_a[j] = re_a[j] + tr;
      im_a[j] = im_a[j] + ti;
    }
  }
  if constexpr (2 * HALF < N) fft_stages<N, 2 * HALF>(re, im, t);
}

template <int N>
void stages_baseline(double* re, double* im, const FftTables<N>& t) {
  fft_stages<N, 1>(re, im, t);
}

#ifdef FORMAT_AVX2_FMA_PATH
template <int N>
FORMAT_TARGET_AVX2 void stages_avx2(double* re, double* im, const FftTables<N>& t) {
  fft_stages<N, 1>(re, im, t);
}
#endif

// In-place decimation in time with the twiddles of the tables.
template <int N>
void fft(double* re, double* im) {
  const FftTables<N>& tables = fft_tables<N>();
  using Stages = void (*)(double*, double*, const FftTables<N>&);
  static const Stages stages = [] {
#ifdef FORMAT_AVX2_FMA_PATH
    if (format::cpu_path() == format::CpuPath::AVX2_FMA) return Stages{stages_avx2<N>};
#endif
    return Stages{stages_baseline<N>};
  }();
  for (int i = 0; i < N; ++i) {
    const int r = tables.reversed[i];
    if (i < r) {
      std::swap(re[i], re[r]);
      std::swap(im[i], im[r]);
    }
  }
  stages(re, im, tables);
}

// 90.309 dB is a full-scale 16-bit value, the samples having been divided by 32768.
double spectrum_level(double power) { return 10.0 * libm_log10(power) + 90.309; }

template <int N>
void power_spectrum(const double* block, SpectrumLine* lines) {
  double re[N], im[N] = {};
  for (int n = 0; n < N; ++n) re[n] = block[n];
  fft<N>(re, im);
  // A floored line has the same level and power in every frame.
  static const double floor_level = spectrum_level(1e-20);
  static const double floor_power = db_power(floor_level);
  for (int k = 0; k < N / 2; ++k) {
    const double power = re[k] * re[k] + im[k] * im[k];
    SpectrumLine& line = lines[k];
    if (power < 1e-20) {
      line.level = floor_level;
      line.power = floor_power;
    } else {
      line.level = spectrum_level(power);
      line.power = db_power(line.level);
    }
    line.power_level = line.level;
    line.kind = KIND_NONE;
    line.next = NOT_LISTED;
  }
}

void subband_levels(const SpectrumLine* lines, double* subband_level, int lines_per_subband) {
  for (int sb = 0; sb < 32; ++sb) {
    double sum = 1e-20;
    for (int j = 0; j < lines_per_subband; ++j)
      sum += line_power(lines[sb * lines_per_subband + j]);
    subband_level[sb] = 10.0 * libm_log10(sum);
  }
}

}  // namespace

void window_block_l2(double* block) { window_block<1024>(block); }
void window_block_l1(double* block) { window_block<512>(block); }

void power_spectrum_l2(const double* block, SpectrumLine* lines) {
  power_spectrum<1024>(block, lines);
}
void power_spectrum_l1(const double* block, SpectrumLine* lines) {
  power_spectrum<512>(block, lines);
}

void subband_levels_l2(const SpectrumLine* lines, double* subband_level) {
  subband_levels(lines, subband_level, 16);
}
void subband_levels_l1(const SpectrumLine* lines, double* subband_level) {
  subband_levels(lines, subband_level, 8);
}

}  // namespace encoder
