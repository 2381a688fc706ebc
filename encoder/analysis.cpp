#include "encoder/analysis.h"

#include <cmath>

#include "format/cpu_path.h"
#include "format/memory.h"

namespace encoder {
namespace {

constexpr int RING_MASK = ANALYSIS_TAPS - 1;
constexpr int STEP = 32;
// 2^15 (16-bit full scale) times 2^21 (the window's integer scale): single precision holds
// every s / 2^36 exactly.
constexpr double SAMPLE_SCALE = 68719476736.0;
constexpr double PI = 3.141592653589793;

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

// Every out[k] is still summed in order of i; running the 32 sums side by side only lets them
// overlap.
[[gnu::always_inline]] inline void fold_and_matrix(const double* windowed, double* out) {
  const TransposedMatrix& mt = transposed_matrix();
  double y[ANALYSIS_FOLD];
  for (int i = 0; i < ANALYSIS_FOLD; ++i) {
    double sum = 0.0;
    for (int j = i; j < ANALYSIS_TAPS; j += ANALYSIS_FOLD) sum += windowed[j];
    y[i] = sum;
  }
  double sum[SUBBANDS];
  for (int k = 0; k < SUBBANDS; ++k) sum[k] = 0.0;
  for (int i = 0; i < ANALYSIS_FOLD; ++i)
    for (int k = 0; k < SUBBANDS; ++k) sum[k] += mt.m[i][k] * y[i];
  for (int k = 0; k < SUBBANDS; ++k) out[k] = sum[k];
}

struct Kernels {
  void (*window)(const float*, int, double*);
  void (*matrix)(const double*, double*);
};

void window_baseline(const float* ring, int off, double* windowed) {
  window_taps(ring, off, windowed);
}
void matrix_baseline(const double* windowed, double* out) { fold_and_matrix(windowed, out); }

#ifdef FORMAT_AVX2_FMA_PATH
FORMAT_TARGET_AVX2 void window_avx2(const float* ring, int off, double* windowed) {
  window_taps(ring, off, windowed);
}
FORMAT_TARGET_AVX2 void matrix_avx2(const double* windowed, double* out) {
  fold_and_matrix(windowed, out);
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
