// The polyphase analysis filterbank: 32 new samples of one channel in, 32 subband samples out.
#pragma once

#include <cstdint>

#include "encoder/frame_arrays.h"
#include "format/memory.h"
#include "format/window_table.h"
#include "simd/cpu_path.h"

namespace encoder {

inline constexpr int ANALYSIS_TAPS = 512;
inline constexpr int ANALYSIS_FOLD = 64;

// The standard's analysis window C[i] x 2^21, exact integers (the table the decoder shares).
inline const int32_t (&ANALYSIS_WINDOW)[ANALYSIS_TAPS] = format::WINDOW_C_2P21;

using AnalysisMatrix = double[SUBBANDS][ANALYSIS_FOLD];

using AnalysisRings = float[MAX_CHANNELS][ANALYSIS_TAPS];

// Input history of one run: per channel a ring of the 512 most recent samples, stored as
// s / 2^36, and the write position (a multiple of 32, moving down by 32 per step). The rings
// are obtained, zero-filled, by the first step and released with the state.
struct AnalysisState {
  format::OwnedBlock<AnalysisRings> rings;
  int fifo_offset[MAX_CHANNELS] = {0, 0};
};

// Shifts the 32 samples at `cursor` into channel ch's (0 or 1) ring, advancing `cursor` by 32,
// windows the 512 most recent samples (tap i with the i-th most recent, every product exact),
// folds them to 64 sums and multiplies those by the cosine matrix into out[0..31] (subbands
// 0..31), in double precision and index order, with the kernels of `path`.
void analyze_subbands(AnalysisState& state, const int16_t*& cursor, double* out, int ch,
                      simd::CpuPath path);

// M[k][i] = cos((16 - i)(2k + 1) pi / 64) rounded half away from zero to nine places.
void build_analysis_matrix(AnalysisMatrix& matrix);

// The matrix of build_analysis_matrix, built on first use and kept for the process.
const AnalysisMatrix& analysis_matrix();

}  // namespace encoder
