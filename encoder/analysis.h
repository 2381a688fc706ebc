// The polyphase analysis filterbank: 32 new samples of one channel in, 32 subband samples out.
#pragma once

#include <cstdint>

#include "encoder/frame_arrays.h"
#include "format/window_table.h"

namespace encoder {

inline constexpr int ANALYSIS_TAPS = 512;
inline constexpr int ANALYSIS_FOLD = 64;

// The standard's analysis window C[i] x 2^21, exact integers (the table the decoder shares).
inline const int32_t (&ANALYSIS_WINDOW)[ANALYSIS_TAPS] = format::WINDOW_C_2P21;

using AnalysisMatrix = double[SUBBANDS][ANALYSIS_FOLD];

// Input history of one run: per channel a ring of the 512 most recent samples, stored as
// s / 2^36, and the write position (a multiple of 32, moving down by 32 per step). The rings
// are allocated, zero-filled, on the first window_subband_input call and freed with the state.
struct AnalysisState {
  float* rings = nullptr;  // [2][512]
  int fifo_offset[MAX_CHANNELS] = {0, 0};

  AnalysisState() = default;
  ~AnalysisState();
  AnalysisState(const AnalysisState&) = delete;
  AnalysisState& operator=(const AnalysisState&) = delete;
};

// Shifts the 32 samples at `cursor` into channel ch's (0 or 1) ring, advancing `cursor` by 32,
// and writes the 512 windowed values, tap i paired with the i-th most recent sample, to
// windowed[0..511]. Every product is exact.
void window_subband_input(AnalysisState& state, const int16_t*& cursor, double* windowed, int ch);

// Folds windowed[0..511] to 64 sums and multiplies them by the cosine matrix into out[0..31]
// (subbands 0..31), in double precision in index order.
void matrix_subbands(const double* windowed, double* out);

// window_subband_input and matrix_subbands in one step, with the same output bits and without
// the windowed values.
void analyze_subbands(AnalysisState& state, const int16_t*& cursor, double* out, int ch);

// M[k][i] = cos((16 - i)(2k + 1) pi / 64) rounded half away from zero to nine places.
void build_analysis_matrix(AnalysisMatrix& matrix);

// The matrix of build_analysis_matrix, built on first use and kept for the process.
const AnalysisMatrix& analysis_matrix();

}  // namespace encoder
