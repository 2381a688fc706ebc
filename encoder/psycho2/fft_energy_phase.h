// The 1024-point FFT of psychoacoustic model 2, delivering energy and phase per line.
#pragma once

#include "simd/cpu_path.h"

namespace encoder {

inline constexpr int MODEL2_FFT_SIZE = 1024;

// In-place radix-2 decimation-in-frequency FFT, X(k) = sum x(n) e^(-2 pi i k n / 1024), of
// re/im (n = 1024 values each; any other n leaves everything untouched). On return re, im,
// energy (re^2 + im^2) and phase (atan2(im, re)) are in natural line order. Lines 0..511 get
// energy at least 0.0005 (floored lines get phase 0); lines 512..1023 are not floored and get
// phase 0 only when their energy is exactly 0. The butterflies run the kernels of `path`.
void fft_energy_phase(double* re, double* im, double* energy, double* phase, int n,
                      simd::CpuPath path);

}  // namespace encoder
