#include "encoder/psycho1/line_levels.h"

#include <cmath>

#include "encoder/fft_tables.h"
#include "format/pi.h"
#include "simd/lanes.h"

namespace encoder {
namespace {

using format::PI;
using simd::Lanes;
using simd::load_lanes;
using simd::store_lanes;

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

// One butterfly on W offsets in lanes: b times the twiddle w, then a + that and a - that.
template <int W>
[[gnu::always_inline]] inline void butterfly(Lanes<W>& ra, Lanes<W>& ia, Lanes<W>& rb, Lanes<W>& ib,
                                             const Lanes<W>& wr, const Lanes<W>& wi) {
  const Lanes<W> tr = wr * rb - wi * ib;
  const Lanes<W> ti = wr * ib + wi * rb;
  rb = ra - tr;
  ib = ia - ti;
  ra = ra + tr;
  ia = ia + ti;
}

// The stages of span 2 HALF and 4 HALF together where both fit, else the last one alone, W
// offsets at a time in lanes: the four values a butterfly pair of the second stage takes are
// the outputs of two of the first, so they stay in registers between the two. Every butterfly
// is the same arithmetic on the same values whatever the order.
template <int N, int HALF, int W>
[[gnu::always_inline]] inline void fft_stages(double* re, double* im, const FftTables<N>& t) {
  const double* ur = t.ur + HALF - 1;
  const double* ui = t.ui + HALF - 1;
  if constexpr (4 * HALF <= N) {
    const double* ur2 = t.ur + 2 * HALF - 1;
    const double* ui2 = t.ui + 2 * HALF - 1;
    for (int a0 = 0; a0 < N; a0 += 4 * HALF)
      for (int j = 0; j < HALF; j += W) {
        double* r = re + a0 + j;
        double* i = im + a0 + j;
        Lanes<W> r0, i0, r1, i1, r2, i2, r3, i3, wr, wi;
        load_lanes(r0, r);
        load_lanes(i0, i);
        load_lanes(r1, r + HALF);
        load_lanes(i1, i + HALF);
        load_lanes(r2, r + 2 * HALF);
        load_lanes(i2, i + 2 * HALF);
        load_lanes(r3, r + 3 * HALF);
        load_lanes(i3, i + 3 * HALF);
        load_lanes(wr, ur + j);
        load_lanes(wi, ui + j);
        butterfly<W>(r0, i0, r1, i1, wr, wi);
        butterfly<W>(r2, i2, r3, i3, wr, wi);
        load_lanes(wr, ur2 + j);
        load_lanes(wi, ui2 + j);
        butterfly<W>(r0, i0, r2, i2, wr, wi);
        load_lanes(wr, ur2 + HALF + j);
        load_lanes(wi, ui2 + HALF + j);
        butterfly<W>(r1, i1, r3, i3, wr, wi);
        store_lanes(r, r0);
        store_lanes(i, i0);
        store_lanes(r + HALF, r1);
        store_lanes(i + HALF, i1);
        store_lanes(r + 2 * HALF, r2);
        store_lanes(i + 2 * HALF, i2);
        store_lanes(r + 3 * HALF, r3);
        store_lanes(i + 3 * HALF, i3);
      }
    if constexpr (4 * HALF < N) fft_stages<N, 4 * HALF, W>(re, im, t);
  } else {
    for (int a0 = 0; a0 < N; a0 += 2 * HALF)
      for (int j = 0; j < HALF; j += W) {
        double* r0 = re + a0 + j;
        double* i0 = im + a0 + j;
        Lanes<W> ra, ia, rb, ib, wr, wi;
        load_lanes(ra, r0);
        load_lanes(ia, i0);
        load_lanes(rb, r0 + HALF);
        load_lanes(ib, i0 + HALF);
        load_lanes(wr, ur + j);
        load_lanes(wi, ui + j);
        butterfly<W>(ra, ia, rb, ib, wr, wi);
        store_lanes(r0, ra);
        store_lanes(i0, ia);
        store_lanes(r0 + HALF, rb);
        store_lanes(i0 + HALF, ib);
      }
  }
}

// The stages from half-span 4 on; the first two are first_stages'.
template <int N>
void stages_baseline(double* re, double* im, const FftTables<N>& t) {
  fft_stages<N, 4, 2>(re, im, t);
}

#ifdef SIMD_AVX2_FMA_PATH
template <int N>
SIMD_TARGET_AVX2_FMA void stages_avx2(double* re, double* im, const FftTables<N>& t) {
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
void fft(const double* block, double* re, double* im, simd::CpuPath path) {
  const FftTables<N>& tables = fft_tables<N>();
  first_stages<N>(block, re, im, tables);
  SIMD_PICK(path, stages_avx2<N>, stages_baseline<N>)(re, im, tables);
}

// 90.309 dB is a full-scale 16-bit value, the samples having been divided by 32768.
double spectrum_level(double power) { return 10.0 * std::log10(power) + 90.309; }

template <int N>
void power_spectrum(const double* block, SpectrumLine* lines, simd::CpuPath path) {
  double re[N], im[N];
  fft<N>(block, re, im, path);
  // A floored line has the same level and power in every frame.
  static const double floor_level = spectrum_level(1e-20);
  static const double floor_power = db_power(floor_level);
  // The levels of all lines, then their powers: each line's pow waits on its log10 and a
  // division, and in two passes the processor has the next lines' independent calls to run
  // meanwhile. The calls and their arguments are the same.
  for (int k = 0; k < N / 2; ++k) {
    const double power = re[k] * re[k] + im[k] * im[k];
    SpectrumLine& line = lines[k];
    line.level = power < 1e-20 ? floor_level : spectrum_level(power);
    line.power_level = line.level;
    line.kind = KIND_NONE;
    line.next = NOT_LISTED;
  }
  for (int k = 0; k < N / 2; ++k) {
    SpectrumLine& line = lines[k];
    line.power = line.level == floor_level ? floor_power : db_power(line.level);
  }
}

void subband_levels(const SpectrumLine* lines, double* subband_level, int lines_per_subband) {
  for (int sb = 0; sb < 32; ++sb) {
    double sum = 1e-20;
    for (int j = 0; j < lines_per_subband; ++j)
      sum += line_power(lines[sb * lines_per_subband + j]);
    subband_level[sb] = 10.0 * std::log10(sum);
  }
}

}  // namespace

void window_block_l2(double* block) { window_block<1024>(block); }
void window_block_l1(double* block) { window_block<512>(block); }

void power_spectrum_l2(const double* block, SpectrumLine* lines, simd::CpuPath path) {
  power_spectrum<1024>(block, lines, path);
}
void power_spectrum_l1(const double* block, SpectrumLine* lines, simd::CpuPath path) {
  power_spectrum<512>(block, lines, path);
}

void subband_levels_l2(const SpectrumLine* lines, double* subband_level) {
  subband_levels(lines, subband_level, 16);
}
void subband_levels_l1(const SpectrumLine* lines, double* subband_level) {
  subband_levels(lines, subband_level, 8);
}

}  // namespace encoder
