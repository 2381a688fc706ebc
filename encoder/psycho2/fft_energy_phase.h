// The 1024-point FFT of psychoacoustic model 2, delivering energy and phase per line.
#pragma once

#include "simd/cpu_path.h"

namespace encoder {

inline constexpr int MODEL2_FFT_SIZE = 1024;

// In-place radix-2 decimation-in-frequency FFT, X(k) = sum x(n) e^(-2 pi i k n / 1024), of
// re/im (n = 1024 values each; any other n leaves everything untouched). On return re and im
// are in natural line order, and so are energy (re^2 + im^2) and phase (atan2(im, re)) for the
// lines 0..512 the model reads; their lines 513..1023 hold nothing of use. Lines 0..511 get
// energy at least 0.0005 (floored lines get phase 0); line 512 is not floored and gets phase 0
// only when its energy is exactly 0. The butterflies run the kernels of `path`.
void fft_energy_phase(double* re, double* im, double* energy, double* phase, int n,
                      simd::CpuPath path);

}  // namespace encoder
