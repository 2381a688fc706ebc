#include "decoder/synthesis.h"

#include <array>
#include <cmath>

#include "format/window_table.h"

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
    f[k - 1] = static_cast<float>(1.0 / (2.0 * std::cos(k * M_PI / 64.0)));
  return f;
}

const WindowRows SYNTH_WINDOW = make_synth_window();
const std::array<float, 31> DCT_FACTORS = make_dct_factors();

// Unnormalised DCT-II of length n (a power of two up to 32), out[m] = sum_k in[k]
// cos(m(2k+1)pi/2n), by halving: mirrored sums give the even outputs, scaled differences the odd
// ones. Length n uses every (32 / n)-th factor.
void dct(const double* in, double* out, int n) {
  if (n == 1) {
    out[0] = in[0];
    return;
  }
  const int half = n / 2;
  const int step = 32 / n;
  double sums[16], diffs[16], even[16], odd[16];
  for (int k = 0; k < half; ++k) {
    sums[k] = in[k] + in[n - 1 - k];
    diffs[k] = (in[k] - in[n - 1 - k]) * DCT_FACTORS[step * (2 * k + 1) - 1];
  }
  dct(sums, even, half);
  dct(diffs, odd, half);
  for (int m = 0; m < half; ++m) {
    out[2 * m] = even[m];
    out[2 * m + 1] = odd[m] + (m + 1 < half ? odd[m + 1] : 0.0);
  }
}

// The 2n values that determine the 4n-value matrixing of n subbands, n = 32 or 16:
// R[i] = X[n/2 + i] (i < n/2), R[n/2] = -X[0], R[n/2 + i] = -X[n/2 - i], X the DCT-II.
void matrix(const float* values, float* ring_step, int n) {
  double in[32], x[32];
  for (int k = 0; k < n; ++k) in[k] = values[k];
  dct(in, x, n);
  const int h = n / 2;
  for (int i = 0; i < h; ++i) ring_step[i] = static_cast<float>(x[h + i]);
  ring_step[h] = static_cast<float>(-x[0]);
  for (int i = 1; i < h; ++i) ring_step[h + i] = static_cast<float>(-x[h - i]);
}

// Rounds toward +infinity and limits to 16 bits; counts the limited samples.
inline int16_t to_pcm(double sum, int* clipped) {
  const double c = std::ceil(sum);
  if (c > 32767.0) {
    ++*clipped;
    return 32767;
  }
  if (c < -32768.0) {
    ++*clipped;
    return -32768;
  }
  return static_cast<int16_t>(c);
}

// Windowing of n = 32 (full) or 16 (half) outputs over a ring of 16 steps of n values; `window`
// holds rows every `row_step` (1 at full rate, 2 at half rate, the window decimated by two).
int window_outputs(const float* ring, int pos, int n, int row_step, int16_t* out) {
  const WindowRows& w = SYNTH_WINDOW;
  const int size = 16 * n;
  const int h = n / 2;
  auto r = [&](int s, int i) -> double { return ring[(pos + n * s + i) & (size - 1)]; };
  int clipped = 0;
  double sum = 0.0;
  for (int k = 1; k <= 7; ++k) {
    const double pair = (k & 1) ? r(16 - k, 0) - r(k, 0) : r(16 - k, 0) + r(k, 0);
    sum += pair * static_cast<double>(w[0][k]);
  }
  sum += r(8, 0) * static_cast<double>(w[0][8]);
  out[0] = to_pcm(sum, &clipped);
  for (int j = 1; j < h; ++j) {
    const auto& row = w[row_step * j];
    sum = 0.0;
    for (int k = 0; k < 16; ++k) sum += static_cast<double>(row[k]) * r(k, (k & 1) ? j + h : j);
    out[j] = to_pcm(sum, &clipped);
  }
  sum = 0.0;
  for (int k = 1; k < 16; k += 2) sum += static_cast<double>(w[row_step * h][k]) * r(k, h);
  out[h] = to_pcm(sum, &clipped);
  for (int j = h + 1; j < n; ++j) {
    const auto& row = w[row_step * j];
    sum = 0.0;
    for (int k = 0; k < 16; ++k) {
      const double term = static_cast<double>(row[k]) * r(k, (k & 1) ? n + h - j : n - j);
      sum += (k & 1) ? term : -term;
    }
    out[j] = to_pcm(sum, &clipped);
  }
  return clipped;
}

}  // namespace

int synthesize_full(SynthesisState& state, const float (&values)[SUBBANDS], int ch,
                    int16_t (&out)[SUBBANDS]) {
  const int c = ch ? 1 : 0;
  if (c == 0) state.pos_full = (state.pos_full + 512 - 32) % 512;
  matrix(values, &state.ring_full[c][state.pos_full], 32);
  return window_outputs(state.ring_full[c], state.pos_full, 32, 1, out);
}

int synthesize_half(SynthesisState& state, const float (&values)[SUBBANDS], int ch,
                    int16_t (&out)[SUBBANDS]) {
  const int c = ch ? 1 : 0;
  if (c == 0) state.pos_half = (state.pos_half + 256 - 16) % 256;
  matrix(values, &state.ring_half[c][state.pos_half], 16);
  return window_outputs(state.ring_half[c], state.pos_half, 16, 2, out);
}

}  // namespace decoder
