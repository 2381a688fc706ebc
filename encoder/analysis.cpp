#include "encoder/analysis.h"

#include <cmath>

#include "format/memory.h"
#include "format/pi.h"
#include "simd/lanes.h"

namespace encoder {
namespace {

constexpr int RING_MASK = ANALYSIS_TAPS - 1;
constexpr int STEP = 32;
// 2^15 (16-bit full scale) times 2^21 (the window's integer scale): single precision holds
// every s / 2^36 exactly.
constexpr double SAMPLE_SCALE = 68719476736.0;
using format::PI;
using simd::Lanes;

// M with i outermost, so that the 32 sums of one i read contiguous coefficients.
struct TransposedMatrix {
  double m[ANALYSIS_FOLD][SUBBANDS];
};

const TransposedMatrix& transposed_matrix() {
  struct Holder {
    TransposedMatrix t;
    Holder() {
      const AnalysisMatrix& m = analysis_matrix();
      for (int k = 0; k < SUBBANDS; ++k)
        for (int i = 0; i < ANALYSIS_FOLD; ++i) t.m[i][k] = m[k][i];
    }
  };
  static const Holder holder;
  return holder.t;
}

// The window as doubles (exact), so that windowing is one multiplication per tap.
struct WindowDoubles {
  double w[ANALYSIS_TAPS];
  WindowDoubles() {
    for (int i = 0; i < ANALYSIS_TAPS; ++i) w[i] = ANALYSIS_WINDOW[i];
  }
};
const WindowDoubles WINDOW;

// Adds the lanes at p times `factor` to `sum`, in that order.
template <class V>
[[gnu::always_inline]] inline void add_lanes(V& sum, const double* p, const V& factor) {
  V v;
  simd::load_lanes(v, p);
  sum += v * factor;
}

template <int W>
[[gnu::always_inline]] inline void broadcast(Lanes<W>& lanes, const double* v) {
  if constexpr (W == 2)
    lanes = Lanes<W>{*v, *v};
  else
    lanes = Lanes<W>{*v, *v, *v, *v};
}
template <int W>
[[gnu::always_inline]] inline void widen(Lanes<W>& lanes, const float* p) {
  for (int l = 0; l < W; ++l) lanes[l] = p[l];
}

// The 32 sums of the matrix from the 64 folded values, each from 0 over i = 0..63; the lanes
// only run sums side by side. Subbands go in blocks that keep their sums in registers.
template <int W>
[[gnu::always_inline]] inline void matrix_of_fold(const double* y, double* out) {
  const TransposedMatrix& mt = transposed_matrix();
  constexpr int BLOCK = 8;  // vectors of sums per pass
  for (int k0 = 0; k0 < SUBBANDS; k0 += BLOCK * W) {
    Lanes<W> sum[BLOCK];
    for (auto& s : sum) s = Lanes<W>{};
      // Unrolled: the loop's own counting was a sixth of each step's instructions.
#pragma GCC unroll 4
    for (int i = 0; i < ANALYSIS_FOLD; ++i) {
      Lanes<W> yi;
      broadcast<W>(yi, y + i);
      for (int b = 0; b < BLOCK; ++b) add_lanes(sum[b], &mt.m[i][k0 + b * W], yi);
    }
    for (int b = 0; b < BLOCK; ++b) simd::store_lanes(out + k0 + b * W, sum[b]);
  }
}

// Each y[i] from 0 over the 8 taps i, i + 64, ..., each tap's product made straight from the
// ring. The write position is a multiple of 32, so each tap row of up to 32 sums reads adjacent
// ring values; its sums stay in registers over the 8 rows.
template <int W>
[[gnu::always_inline]] inline void window_fold_and_matrix(const float* ring, int off, double* out) {
  constexpr int BLOCK = 8;  // vectors of sums per pass
  alignas(32) double y[ANALYSIS_FOLD];
  for (int i0 = 0; i0 < ANALYSIS_FOLD; i0 += BLOCK * W) {
    Lanes<W> sum[BLOCK];
    for (auto& s : sum) s = Lanes<W>{};
    for (int j = i0; j < ANALYSIS_TAPS; j += ANALYSIS_FOLD) {
      const float* taps = ring + ((off + j) & RING_MASK);
      for (int b = 0; b < BLOCK; ++b) {
        Lanes<W> v;
        widen<W>(v, taps + b * W);
        Lanes<W> w;
        simd::load_lanes(w, WINDOW.w + j + b * W);
        sum[b] += v * w;
      }
    }
    for (int b = 0; b < BLOCK; ++b) simd::store_lanes(y + i0 + b * W, sum[b]);
  }
  matrix_of_fold<W>(y, out);
}

void window_and_matrix_baseline(const float* ring, int off, double* out) {
  window_fold_and_matrix<2>(ring, off, out);
}

#ifdef SIMD_AVX2_FMA_PATH
SIMD_TARGET_AVX2_FMA void window_and_matrix_avx2(const float* ring, int off, double* out) {
  window_fold_and_matrix<4>(ring, off, out);
}
#endif

// Shifts the 32 samples at `cursor` into the channel's ring; returns the ring and its write
// position before the step.
float* shift_in(AnalysisState& state, const int16_t*& cursor, int ch, int& off) {
  if (!state.rings) state.rings = format::obtain_block<AnalysisRings>();
  float* ring = (*state.rings)[ch];
  off = state.fifo_offset[ch];
  // s / 2^36 is exact in single precision, as float(s) * 2^-36 is: the same value, in lanes.
  for (int i = 0; i < STEP; ++i)
    ring[off + i] = static_cast<float>(cursor[STEP - 1 - i]) * static_cast<float>(1 / SAMPLE_SCALE);
  cursor += STEP;
  state.fifo_offset[ch] = (off + ANALYSIS_TAPS - STEP) & RING_MASK;
  return ring;
}

}  // namespace

void analyze_subbands(AnalysisState& state, const int16_t*& cursor, double* out, int ch,
                      simd::CpuPath path) {
  int off;
  const float* ring = shift_in(state, cursor, ch, off);
  SIMD_PICK(path, window_and_matrix_avx2, window_and_matrix_baseline)(ring, off, out);
}

void build_analysis_matrix(AnalysisMatrix& matrix) {
  for (int k = 0; k < SUBBANDS; ++k)
    for (int i = 0; i < ANALYSIS_FOLD; ++i) {
      const int n = (16 - i) * (2 * k + 1);
      const double v = std::cos(n * PI / 64) * 1e9;
      // Conversion truncates toward zero: rounding half away from zero, to a signless integer.
      const long long rounded = static_cast<long long>(v >= 0 ? v + 0.5 : v - 0.5);
      // Multiplying by 1e-9 (not dividing by 1e9) is what fixes the last bit of each entry.
      matrix[k][i] = static_cast<double>(rounded) * 1e-9;
    }
}

const AnalysisMatrix& analysis_matrix() {
  struct Holder {
    AnalysisMatrix m;
    Holder() { build_analysis_matrix(m); }
  };
  static const Holder holder;
  return holder.m;
}

}  // namespace encoder
