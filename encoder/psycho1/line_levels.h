// Model 1 short-time spectrum: Hann window, power spectrum in dB and the level of each subband.
#pragma once

#include "encoder/psycho1/model1_types.h"
#include "simd/cpu_path.h"

namespace encoder {

// block[n] *= (sqrt(8/3) / 2) (1 - cos(2 pi n / N)) / N, n = 0 .. N - 1; N = 1024 for
// Layer II, 512 for Layer I.
void window_block_l2(double* block);
void window_block_l1(double* block);

// Radix-2 FFT of the N windowed values (imaginary part 0). Line k = 0 .. N/2 - 1 gets level
// 10 log10(max(|X(k)|^2, 1e-20)) + 90.309 dB, kind KIND_NONE, next NOT_LISTED; entry is kept.
// The FFT runs the kernels of `path`.
void power_spectrum_l2(const double* block, SpectrumLine* lines, simd::CpuPath path);
void power_spectrum_l1(const double* block, SpectrumLine* lines, simd::CpuPath path);

// subband_level[sb] = 10 log10(1e-20 + sum of 10^(level/10) over the subband's 16 (Layer II)
// or 8 (Layer I) lines in ascending order), for sb = 0..31.
void subband_levels_l2(const SpectrumLine* lines, double* subband_level);
void subband_levels_l1(const SpectrumLine* lines, double* subband_level);

}  // namespace encoder
