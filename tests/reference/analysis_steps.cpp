/*
 * Keeps a ring of recent samples per channel and computes one analysis step from it;
 * matrix_subbands takes the values window_subband_input wrote.
 */
#include "reference/analysis_steps.h"

namespace reference {

using encoder::ANALYSIS_FOLD;
using encoder::ANALYSIS_TAPS;

void window_subband_input(encoder::AnalysisState& state, const int16_t*& cursor, double* windowed,
                          int ch) {
  if (!state.rings) state.rings = format::obtain_block<encoder::AnalysisRings>();
  float* ring = (*state.rings)[ch];
  const int off = state.fifo_offset[ch];
  // The newest sample lands at `off`. With `off` a multiple of 32 no write passes the ring's end.
  // The divisor is 2^36, so scaling is exact.
  for (int i = 0; i < 32; ++i) ring[off + 31 - i] = static_cast<float>(*cursor++ / 68719476736.0);
  for (int i = 0; i < ANALYSIS_TAPS; ++i)
    windowed[i] =
        static_cast<double>(ring[(off + i) % ANALYSIS_TAPS]) * encoder::ANALYSIS_WINDOW[i];
  // Steps back 32 places, 0 going to 480, so the next call overwrites the oldest samples.
  state.fifo_offset[ch] = (off + ANALYSIS_TAPS - 32) % ANALYSIS_TAPS;
}

void matrix_subbands(const double* windowed, double* out) {
  double y[ANALYSIS_FOLD];
  for (int i = 0; i < ANALYSIS_FOLD; ++i) {
    y[i] = 0.0;
    for (int j = i; j < ANALYSIS_TAPS; j += ANALYSIS_FOLD) y[i] += windowed[j];
  }
  const encoder::AnalysisMatrix& m = encoder::analysis_matrix();
  for (int k = 0; k < encoder::SUBBANDS; ++k) {
    out[k] = 0.0;
    for (int i = 0; i < ANALYSIS_FOLD; ++i) out[k] += m[k][i] * y[i];
  }
}

}  // namespace reference
