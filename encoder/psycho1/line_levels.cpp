#include "encoder/psycho1/line_levels.h"

#include <cmath>

#include "encoder/fft_tables.h"
#include "encoder/lanes.h"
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

// The butterflies of the stage of span 2 HALF, W offsets at a time in lanes (each butterfly
// reads its four values before it writes any), then the next stage.
template <int N, int HALF, int W>
[[gnu::always_inline]] inline void fft_stages(double* re, double* im, const FftTables<N>& t) {
  const double* ur = t.ur + HALF - 1;
  const double* ui = t.ui + HALF - 1;
  for (int a0 = 0; a0 < N; a0 += 2 * HALF) {
    double* re_a = re + a0;
    double* im_a = im + a0;
    double* re_b = re_a + HALF;
    double* im_b = im_a + HALF;
    for (int j = 0; j < HALF; j += W) {
      Lanes<W> wr, wi, ra, ia, rb, ib;
      load_lanes(wr, ur + j);
      load_lanes(wi, ui + j);
      load_lanes(ra, re_a + j);
      load_lanes(ia, im_a + j);
      load_lanes(rb, re_b + j);
      load_lanes(ib, im_b + j);
      const Lanes<W> tr = wr * rb - wi * ib;
      const Lanes<W> ti = wr * ib + wi * rb;
      store_lanes(re_b + j, ra - tr);
      store_lanes(im_b + j, ia - ti);
      store_lanes(re_a + j, ra + tr);
      store_lanes(im_a + j, ia + ti);
    }
  }
  if constexpr (2 * HALF < N) fft_stages<N, 2 * HALF, W>(re, im, t);
}

// The stages from half-span 4 on; the first two are first_stages'.
template <int N>
void stages_baseline(double* re, double* im, const FftTables<N>& t) {
  fft_stages<N, 4, 2>(re, im, t);
}

#ifdef FORMAT_AVX2_FMA_PATH
template <int N>
FORMAT_TARGET_AVX2 void stages_avx2(double* re, double* im, const FftTables<N>& t) {
  fft_stages<N, 4, 4>(re, im, t);
}
#endif

// The bit-reversed input and the stages of half-span 1 and 2, four values at a time. The input
// is real, and the twiddle of offset 0 is 1 + 0i, so a product with a zero imaginary part or by
// the twiddle 1 + 0i leaves its operand as it was, and only the odd offset of span 4 multiplies:
// the results are the full butterflies' doubles (zeros at most change sign, which no later sum
// or square can tell).
template <int N>
void first_stages(const double* block, double* re, double* im, const FftTables<N>& t) {
  const double c = t.ur[2];
  const double s = t.ui[2];
  for (int g = 0; g < N; g += 4) {
    const double x0 = block[t.reversed[g]];
    const double x1 = block[t.reversed[g + 1]];
    const double x2 = block[t.reversed[g + 2]];
    const double x3 = block[t.reversed[g + 3]];
    const double a0 = x0 + x1, b0 = x0 - x1;
    const double a1 = x2 + x3, b1 = x2 - x3;
    const double tr = c * b1, ti = s * b1;
    re[g] = a0 + a1;
    im[g] = 0.0;
    re[g + 1] = b0 + tr;
    im[g + 1] = ti;
    re[g + 2] = a0 - a1;
    im[g + 2] = 0.0;
    re[g + 3] = b0 - tr;
    im[g + 3] = 0.0 - ti;
  }
}

// Decimation in time with the twiddles of the tables.
template <int N>
void fft(const double* block, double* re, double* im) {
  const FftTables<N>& tables = fft_tables<N>();
  using Stages = void (*)(double*, double*, const FftTables<N>&);
  static const Stages stages = [] {
#ifdef FORMAT_AVX2_FMA_PATH
    if (format::cpu_path() == format::CpuPath::AVX2_FMA) return Stages{stages_avx2<N>};
#endif
    return Stages{stages_baseline<N>};
  }();
  first_stages<N>(block, re, im, tables);
  stages(re, im, tables);
}

// 90.309 dB is a full-scale 16-bit value, the samples having been divided by 32768.
double spectrum_level(double power) { return 10.0 * libm_log10(power) + 90.309; }

template <int N>
void power_spectrum(const double* block, SpectrumLine* lines) {
  double re[N], im[N];
  fft<N>(block, re, im);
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
