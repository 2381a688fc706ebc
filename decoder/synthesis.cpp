#include "decoder/synthesis.h"

#include <array>
#include <cmath>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

#include "format/pi.h"
#include "format/window_table.h"
#include "simd/cpu_path.h"
#include "simd/lanes.h"

namespace decoder {

namespace {

using WindowRows = std::array<std::array<float, 16>, 32>;

// 32768 x D[j + 32k] as [j][k]: the shared C x 2^21 integers halved, exact in float.
WindowRows make_synth_window() {
  WindowRows w;
  for (int j = 0; j < 32; ++j)
    for (int k = 0; k < 16; ++k)
      w[j][k] = static_cast<float>(format::WINDOW_C_2P21[j + 32 * k]) * 0.5f;
  return w;
}

// 1 / (2 cos(k pi / 64)) for k = 1..31, at index k - 1.
std::array<float, 31> make_dct_factors() {
  std::array<float, 31> f;
  for (int k = 1; k < 32; ++k)
    f[k - 1] = static_cast<float>(1.0 / (2.0 * std::cos(k * format::PI / 64.0)));
  return f;
}

const WindowRows SYNTH_WINDOW = make_synth_window();
const std::array<float, 31> DCT_FACTORS = make_dct_factors();

// The factors of the transform of length n in order of k, as doubles: row log2(n), n = 2..32.
struct DctFactorRows {
  double row[6][16];
};

DctFactorRows make_dct_factor_rows() {
  DctFactorRows f{};
  for (int level = 1, n = 2; n <= 32; ++level, n *= 2)
    for (int k = 0; k < n / 2; ++k) f.row[level][k] = DCT_FACTORS[(32 / n) * (2 * k + 1) - 1];
  return f;
}

const DctFactorRows DCT_FACTOR_ROWS = make_dct_factor_rows();

constexpr int log2_of(int n) { return n <= 1 ? 0 : 1 + log2_of(n / 2); }

// The window rearranged for n = 32 or 16 outputs at once. Output i (1..n/2 - 1) and its mirror
// n - i read the same ring value of step k: value i of an even step, value n/2 + i of an odd
// one. Lane i holds both weights, the mirror's with the sign of its sum folded in; lane 0 is
// output n/2, which reads only odd steps (its even-step weights are 0, whose terms add nothing).
template <int N>
struct LaneWeights {
  static constexpr int LANES = N / 2;
  alignas(32) double direct[16][LANES];
  alignas(32) double mirror[16][LANES];
};

template <int N>
LaneWeights<N> make_lane_weights() {
  constexpr int H = N / 2;
  const int row_step = 32 / N;
  LaneWeights<N> w;
  for (int k = 0; k < 16; ++k) {
    const bool odd = k & 1;
    w.direct[k][0] = odd ? SYNTH_WINDOW[row_step * H][k] : 0.0;
    w.mirror[k][0] = 0.0;
    for (int i = 1; i < H; ++i) {
      w.direct[k][i] = SYNTH_WINDOW[row_step * i][k];
      const double m = SYNTH_WINDOW[row_step * (N - i)][k];
      w.mirror[k][i] = odd ? m : -m;
    }
  }
  return w;
}

const LaneWeights<32> WEIGHTS_FULL = make_lane_weights<32>();
const LaneWeights<16> WEIGHTS_HALF = make_lane_weights<16>();

// Rounds toward +infinity and limits to 16 bits, as ceil() then a limit would: sums above 32767
// or at most -32769 are limited, the rest lie where truncation plus a step is exact.
inline int to_pcm(double sum, int16_t* out) {
  if (sum > 32767.0) {
    *out = 32767;
    return 1;
  }
  if (sum <= -32769.0) {
    *out = -32768;
    return 1;
  }
  const int t = static_cast<int>(sum);
  *out = static_cast<int16_t>(t + (static_cast<double>(t) < sum));
  return 0;
}

// Row 0 of the window as doubles, for output 0.
std::array<double, 16> make_zero_row() {
  std::array<double, 16> row;
  for (int k = 0; k < 16; ++k) row[k] = SYNTH_WINDOW[0][k];
  return row;
}

const std::array<double, 16> ZERO_ROW = make_zero_row();

// Output 0 of N from the 16 steps at `steps`: sums of mirrored ring values (not exact
// products), multiply-then-add.
inline double output_zero(const double* steps, int n) {
  auto r = [&](int s) -> double { return steps[n * s]; };
  double sum = 0.0;
  for (int k = 1; k <= 7; ++k) {
    const double pair = (k & 1) ? r(16 - k) - r(k) : r(16 - k) + r(k);
    sum += pair * ZERO_ROW[k];
  }
  return sum + r(8) * ZERO_ROW[8];
}

// Each path runs its lanes in vectors of its registers' width: W doubles, W floats to widen into
// them, and the shuffles that reverse a vector, take each lane's successor from a pair of
// vectors, and interleave the low or the high halves of two vectors. Unlike the other kernels,
// whose one body the two wrappers of simd/lanes.h instantiate, this body names the path's
// instructions (fused multiply-adds, rounding, packing), which a function may only use when it
// is compiled for them: so it is included once per path, the second time in the AVX2 region. A
// body in generic lanes alone measured 0.81x on the AVX2 path and 0.98x on the baseline.
namespace baseline {
constexpr int W = 2;
using Lanes = simd::Lanes<W>;
inline Lanes reversed(Lanes a) { return __builtin_shufflevector(a, a, 1, 0); }
inline Lanes next_of(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 1, 2); }
inline Lanes low_of(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 0, 2); }
inline Lanes high_of(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 1, 3); }
#define SYNTH_FUSED 0
#include "decoder/synthesis_lanes.inc"
#undef SYNTH_FUSED
}  // namespace baseline

#ifdef SIMD_AVX2_FMA_PATH
SIMD_BEGIN_AVX2_FMA
namespace avx2_fma {
constexpr int W = 4;
using Lanes = simd::Lanes<W>;
inline Lanes reversed(Lanes a) { return __builtin_shufflevector(a, a, 3, 2, 1, 0); }
inline Lanes next_of(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 1, 2, 3, 4); }
inline Lanes low_of(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline Lanes high_of(Lanes a, Lanes b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
#define SYNTH_FUSED 1
#include "decoder/synthesis_lanes.inc"
#undef SYNTH_FUSED
}  // namespace avx2_fma
SIMD_END_AVX2_FMA
#endif

struct Kernels {
  void (*matrix)(const float*, double*);
  int (*window)(const double*, int16_t*);
  void (*matrix_times)(const float* const*, double* const*);
  int times;  // sample times matrix_times takes at once
  // All outputs of that many consecutive times at once, or nullptr: one time after the other.
  int (*window_times)(const double* const*, int16_t* const*);
};

constexpr Kernels BASELINE_FULL = {baseline::matrix_full, baseline::window_full,
                                   baseline::matrix_times_full, baseline::W, nullptr};
constexpr Kernels BASELINE_HALF = {baseline::matrix_half, baseline::window_half,
                                   baseline::matrix_times_half, baseline::W, nullptr};
#ifdef SIMD_AVX2_FMA_PATH
constexpr Kernels AVX2_FMA_FULL = {avx2_fma::matrix_full, avx2_fma::window_full,
                                   avx2_fma::matrix_times_full, avx2_fma::W,
                                   avx2_fma::window_times_full};
constexpr Kernels AVX2_FMA_HALF = {avx2_fma::matrix_half, avx2_fma::window_half,
                                   avx2_fma::matrix_times_half, avx2_fma::W,
                                   avx2_fma::window_times_half};
#endif

template <int N>
const Kernels& kernels_of(simd::CpuPath path) {
  return N == 32 ? SIMD_PICK(path, AVX2_FMA_FULL, BASELINE_FULL)
                 : SIMD_PICK(path, AVX2_FMA_HALF, BASELINE_HALF);
}

// The position of the sample time after the one at `pos`.
template <int N>
int next_pos(int pos) {
  return (pos + (RING_STEPS - 1) * N) % (RING_STEPS * N);
}

// Channel 1's step of 16 sample times before, into its step at `pos` (and the copy): what a
// ring of 16 steps holds there when the time has no channel 1.
template <int N>
void carry_second(double (&ring)[2][2 * RING_STEPS * N], int pos) {
  double* step = &ring[1][pos];
  const double* before = &ring[1][(pos + 16 * N) % (RING_STEPS * N)];
  std::memcpy(step, before, N * sizeof(double));
  std::memcpy(step + RING_STEPS * N, step, N * sizeof(double));
}

// Moves the position for a new sample time of channel `ch` and returns its step. Channel 0
// carries channel 1's step forward, for a time without channel 1.
template <int N>
double* next_step(double (&ring)[2][2 * RING_STEPS * N], int& pos, int ch) {
  const int c = ch ? 1 : 0;
  if (c == 0) {
    pos = next_pos<N>(pos);
    carry_second<N>(ring, pos);
  }
  return &ring[c][pos];
}

// Windowing of the step just stored, output 0 included.
template <int N>
int window_step(const Kernels& kernels, const double* steps, int16_t* out) {
  const int clipped = kernels.window(steps, out);
  return clipped + to_pcm(output_zero(steps, N), &out[0]);
}

template <int N>
int synthesize(double (&ring)[2][2 * RING_STEPS * N], int& pos, const float* values, int ch,
               int16_t* out, simd::CpuPath path) {
  const Kernels& kernels = kernels_of<N>(path);
  double* steps = next_step<N>(ring, pos, ch);
  kernels.matrix(values, steps);
  return window_step<N>(kernels, steps, out);
}

// The matrixing of a few sample times at once (each still its own transform) straight into
// the ring, then each time's windowing in stream order: the ring holds the steps stored ahead
// beside the 16 the windowing reads.
template <int N>
int synthesize_run(double (&ring)[2][2 * RING_STEPS * N], int& pos, const SynthesisRun& run,
                   simd::CpuPath path) {
  const Kernels& kernels = kernels_of<N>(path);
  const int channels = run.channels == 1 ? 1 : 2;
  int clipped = 0;
  for (int t0 = 0; t0 + kernels.times <= run.times; t0 += kernels.times) {
    int at[4];
    for (int j = 0, p = pos; j < kernels.times; ++j) at[j] = p = next_pos<N>(p);
    for (int c = 0; c < channels; ++c) {
      double* steps[4];
      for (int j = 0; j < kernels.times; ++j) steps[j] = &ring[c][at[j]];
      kernels.matrix_times(&run.rows[c][t0], steps);
    }
    if (channels == 1)
      for (int j = 0; j < kernels.times; ++j) carry_second<N>(ring, at[j]);
    if (kernels.window_times) {
      // Each time's windowing reads only steps stored by now, so the order is free.
      for (int c = 0; c < channels; ++c) {
        const double* steps[4];
        int16_t* out[4];
        for (int j = 0; j < kernels.times; ++j) {
          steps[j] = &ring[c][at[j]];
          out[j] = run.out[c][t0 + j];
        }
        clipped += kernels.window_times(steps, out);
      }
      pos = at[kernels.times - 1];
      continue;
    }
    for (int j = 0; j < kernels.times; ++j) {
      pos = at[j];
      for (int c = 0; c < channels; ++c)
        clipped += window_step<N>(kernels, &ring[c][pos], run.out[c][t0 + j]);
    }
  }
  // Times beyond the last whole group (none in a frame), one at a time.
  for (int t = run.times - run.times % kernels.times; t < run.times; ++t)
    for (int c = 0; c < channels; ++c)
      clipped += synthesize<N>(ring, pos, run.rows[c][t], c, run.out[c][t], path);
  return clipped;
}

}  // namespace

int synthesize_full(SynthesisState& state, const float (&values)[SUBBANDS], int ch,
                    int16_t (&out)[SUBBANDS], simd::CpuPath path) {
  return synthesize<32>(state.ring_full, state.pos_full, values, ch, out, path);
}

int synthesize_half(SynthesisState& state, const float (&values)[SUBBANDS], int ch,
                    int16_t (&out)[SUBBANDS], simd::CpuPath path) {
  return synthesize<16>(state.ring_half, state.pos_half, values, ch, out, path);
}

int synthesize_run_full(SynthesisState& state, const SynthesisRun& run, simd::CpuPath path) {
  return synthesize_run<32>(state.ring_full, state.pos_full, run, path);
}

int synthesize_run_half(SynthesisState& state, const SynthesisRun& run, simd::CpuPath path) {
  return synthesize_run<16>(state.ring_half, state.pos_half, run, path);
}

}  // namespace decoder
