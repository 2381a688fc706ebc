// Absolute threshold per spectral line of psychoacoustic model 2, one row per sampling rate.
#pragma once

namespace encoder {

inline constexpr int MODEL2_LINES = 513;

// Row `index` (the rate index of encoder/settings.h: 44.1, 48, 32, 22.05, 24, 16 kHz; others
// are taken as 0 so that no lookup leaves the table): the threshold in quiet of lines 0..512
// in FFT energy units, single precision. Each row is built on its first use and kept.
const float* abs_threshold_row(int index);

// abs_threshold[j] = abs_threshold_row(index)[j] for j = 0..512.
void load_absolute_threshold(double* abs_threshold, int index);

}  // namespace encoder
