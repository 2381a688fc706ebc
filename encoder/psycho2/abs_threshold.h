// Absolute threshold per spectral line of psychoacoustic model 2, one row per sampling rate.
#pragma once

namespace encoder {

inline constexpr int MODEL2_LINES = 513;

// Row r (sampling frequency index 0 = 44.1 kHz, 1 = 48 kHz, 2 = 32 kHz) holds the threshold in
// quiet of lines 0..512 in FFT energy units, single precision. Built once (before main, or on first
// use).
extern const float (&ABS_THRESHOLD_ROWS)[3][MODEL2_LINES];

// abs_threshold[j] = ABS_THRESHOLD_ROWS[index][j] for j = 0..512; index 0..2 (others are
// taken as 0 so that no lookup leaves the table).
void load_absolute_threshold(double* abs_threshold, int index);

}  // namespace encoder
