#include "encoder/psycho2/fft_energy_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cpu_paths.h"
#include "simd/cpu_path.h"

using namespace encoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

constexpr int N = MODEL2_FFT_SIZE;

struct Spectrum {
  std::vector<double> re, im, energy, phase;
};

Spectrum run_fft(const std::vector<double>& x, simd::CpuPath path = PATH) {
  Spectrum s{x, std::vector<double>(N, 0.0), std::vector<double>(N), std::vector<double>(N)};
  fft_energy_phase(s.re.data(), s.im.data(), s.energy.data(), s.phase.data(), N, path);
  return s;
}

}  // namespace

// Against a direct DFT in long double on a signal of 16-bit magnitudes.
TEST(Model2Fft, MatchesDirectTransform) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> sample(-32768.0, 32767.0);
  std::vector<double> x(N);
  for (double& v : x) v = sample(rng);
  const Spectrum s = run_fft(x);
  for (int k = 0; k < N; k += 37) {
    long double xr = 0, xi = 0;
    for (int n = 0; n < N; ++n) {
      const long double a = -2.0L * 3.14159265358979323846L * ((long long)k * n % N) / N;
      xr += x[n] * std::cos(a);
      xi += x[n] * std::sin(a);
    }
    const double scale = 32768.0 * 32.0;  // |X| of this input is about sqrt(N) x rms
    EXPECT_NEAR(s.re[k], (double)xr, 1e-9 * scale) << "line " << k;
    EXPECT_NEAR(s.im[k], (double)xi, 1e-9 * scale) << "line " << k;
    if (k > 512) continue;  // energy and phase only for the lines the model reads
    EXPECT_DOUBLE_EQ(s.energy[k], s.re[k] * s.re[k] + s.im[k] * s.im[k]);
    EXPECT_DOUBLE_EQ(s.phase[k], std::atan2(s.im[k], s.re[k]));
  }
}

// Silence: lines 0..511 are floored to 0.0005 with phase 0, line 512 stays at 0.
TEST(Model2Fft, EnergyFloorOnlyOnLowerHalf) {
  const Spectrum s = run_fft(std::vector<double>(N, 0.0));
  for (int k = 0; k <= 512; ++k) {
    EXPECT_EQ(s.energy[k], k < 512 ? 0.0005 : 0.0) << "line " << k;
    EXPECT_EQ(s.phase[k], 0.0) << "line " << k;
  }
}

// A cosine on line 512 puts all its energy there, unfloored, with phase 0 or pi.
TEST(Model2Fft, NyquistLineAndTinyEnergies) {
  std::vector<double> x(N);
  for (int n = 0; n < N; ++n) x[n] = (n % 2 ? -1.0 : 1.0) * 1e-4;
  const Spectrum s = run_fft(x);
  EXPECT_NEAR(s.energy[512], std::pow(1024e-4, 2), 1e-12);
  EXPECT_EQ(s.phase[512], 0.0);
  EXPECT_EQ(s.energy[0], 0.0005);  // the DC line holds ~0 and is floored
}

TEST(Model2Fft, OtherSizesLeaveDataAlone) {
  std::vector<double> re(N, 1.0), im(N, 2.0), energy(N, 3.0), phase(N, 4.0);
  fft_energy_phase(re.data(), im.data(), energy.data(), phase.data(), 512, PATH);
  EXPECT_EQ(re[5], 1.0);
  EXPECT_EQ(energy[5], 3.0);
}

// Every path gives the baseline's values, bit for bit.
TEST(Model2Fft, EveryPathGivesTheBaselineSpectrum) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> sample(-32768.0, 32767.0);
  std::vector<double> x(N);
  for (double& v : x) v = sample(rng);
  const Spectrum expected = run_fft(x, simd::CpuPath::BASELINE);
  for (const simd::CpuPath path : testing_support::cpu_paths()) {
    const Spectrum s = run_fft(x, path);
    for (int k = 0; k < N; ++k) {
      ASSERT_EQ(s.re[k], expected.re[k]) << k;
      ASSERT_EQ(s.im[k], expected.im[k]) << k;
      ASSERT_EQ(s.energy[k], expected.energy[k]) << k;
      ASSERT_EQ(s.phase[k], expected.phase[k]) << k;
    }
  }
}
