// The analysis step as two plain steps, windowing then matrixing, each sum in its stated order:
// what the fused encoder::analyze_subbands is checked against.
#pragma once

#include <cstdint>

#include "encoder/analysis.h"

namespace reference {

// Shifts the 32 samples at `cursor` into channel ch's (0 or 1) ring, advancing `cursor` by 32,
// and writes the 512 windowed values, tap i paired with the i-th most recent sample, to
// windowed[0..511]. Every product is exact.
void window_subband_input(encoder::AnalysisState& state, const int16_t*& cursor, double* windowed,
                          int ch);

// Folds windowed[0..511] to 64 sums and multiplies them by the cosine matrix into out[0..31]
// (subbands 0..31), in double precision in index order.
void matrix_subbands(const double* windowed, double* out);

}  // namespace reference
