#include "encoder/analysis.h"

#include <cmath>

#include "format/cpu_path.h"
#include "format/memory.h"
#include "format/pi.h"

namespace encoder {
namespace {

constexpr int RING_MASK = ANALYSIS_TAPS - 1;
constexpr int STEP = 32;
// 2^15 (16-bit full scale) times 2^21 (the window's integer scale): single precision holds
// every s / 2^36 exactly.
constexpr double SAMPLE_SCALE = 68719476736.0;
using format::PI;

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

// Taps from..to - 1 of a ring read from position `at` on, without wrapping.
[[gnu::always_inline]] inline void window_run(const float* ring, int at, int from, int to,
                                              double* windowed) {
  for (int i = from; i < to; ++i)
    windowed[i] = static_cast<double>(ring[at + i - from]) * WINDOW.w[i];
}

[[gnu::always_inline]] inline void window_taps(const float* ring, int off, double* windowed) {
  window_run(ring, off, 0, ANALYSIS_TAPS - off, windowed);
  window_run(ring, 0, ANALYSIS_TAPS - off, ANALYSIS_TAPS, windowed);
}

// W doubles side by side: 2 fill a baseline register, 4 an AVX2 one.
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

// Adds the lanes at p times `factor` (or p alone) to `sum`, in that order.
template <class V>
[[gnu::always_inline]] inline void add_lanes(V& sum, const double* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  sum += v;
}
template <class V>
[[gnu::always_inline]] inline void add_lanes(V& sum, const double* p, const V& factor) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  sum += v * factor;
}

// Every sum keeps its own order (each y[i] from 0 over the 8 taps, each out[k] from 0 over
// i = 0..63); the lanes only run sums side by side. Subbands go in blocks that keep their sums
// in registers.
template <int W>
[[gnu::always_inline]] inline void fold_and_matrix(const double* windowed, double* out) {
  const TransposedMatrix& mt = transposed_matrix();
  alignas(32) double y[ANALYSIS_FOLD];
  for (int i = 0; i < ANALYSIS_FOLD; i += W) {
    Lanes<W> sum = Lanes<W>{};
    for (int j = i; j < ANALYSIS_TAPS; j += ANALYSIS_FOLD) add_lanes(sum, windowed + j);
    __builtin_memcpy(y + i, &sum, sizeof sum);
  }
  constexpr int BLOCK = 8;  // vectors of sums per pass
  for (int k0 = 0; k0 < SUBBANDS; k0 += BLOCK * W) {
    Lanes<W> sum[BLOCK];
    for (auto& s : sum) s = Lanes<W>{};
    for (int i = 0; i < ANALYSIS_FOLD; ++i) {
      Lanes<W> yi;
      for (int l = 0; l < W; ++l) yi[l] = y[i];
      for (int b = 0; b < BLOCK; ++b) add_lanes(sum[b], &mt.m[i][k0 + b * W], yi);
    }
    for (int b = 0; b < BLOCK; ++b) __builtin_memcpy(out + k0 + b * W, &sum[b], sizeof sum[b]);
  }
}

struct Kernels {
  void (*window)(const float*, int, double*);
  void (*matrix)(const double*, double*);
};

void window_baseline(const float* ring, int off, double* windowed) {
  window_taps(ring, off, windowed);
}
void matrix_baseline(const double* windowed, double* out) { fold_and_matrix<2>(windowed, out); }

#ifdef FORMAT_AVX2_FMA_PATH
FORMAT_TARGET_AVX2 void window_avx2(const float* ring, int off, double* windowed) {
  window_taps(ring, off, windowed);
}
FORMAT_TARGET_AVX2 void matrix_avx2(const double* windowed, double* out) {
  fold_and_matrix<4>(windowed, out);
}
#endif

const Kernels& kernels() {
  static const Kernels chosen = [] {
#ifdef FORMAT_AVX2_FMA_PATH
    if (format::cpu_path() == format::CpuPath::AVX2_FMA) return Kernels{window_avx2, matrix_avx2};
#endif
    return Kernels{window_baseline, matrix_baseline};
  }();
  return chosen;
}

}  // namespace

AnalysisState::~AnalysisState() { format::release_block(rings); }

void window_subband_input(AnalysisState& state, const int16_t*& cursor, double* windowed, int ch) {
  if (!state.rings)
    state.rings =
        static_cast<float*>(format::alloc_zeroed(sizeof(float) * MAX_CHANNELS * ANALYSIS_TAPS));
  float* ring = state.rings + ch * ANALYSIS_TAPS;
  const int off = state.fifo_offset[ch];
  for (int i = 0; i < STEP; ++i)
    ring[off + STEP - 1 - i] = static_cast<float>(*cursor++ / SAMPLE_SCALE);
  kernels().window(ring, off, windowed);
  state.fifo_offset[ch] = (off + ANALYSIS_TAPS - STEP) & RING_MASK;
}

void matrix_subbands(const double* windowed, double* out) { kernels().matrix(windowed, out); }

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
