/*
 * Checks the window, power spectrum and subband levels of both layers against values worked out
 * independently. SIZES pairs each block length with its layer's three functions, so a test loops
 * over 1024 and 512 samples with the same body. The power test feeds an unwindowed block and the
 * last test writes line levels by hand; only the silence test passes one stage's output on to the
 * next.
 */
#include "encoder/psycho1/line_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cpu_paths.h"
#include "format/pi.h"

using namespace encoder;

namespace {

using format::PI;

struct Size {
  int n;
  void (*window_block)(double*);
  void (*power_spectrum)(const double*, SpectrumLine*, simd::CpuPath);
  void (*subband_levels)(const SpectrumLine*, double*);
};

const Size SIZES[] = {{1024, window_block_l2, power_spectrum_l2, subband_levels_l2},
                      {512, window_block_l1, power_spectrum_l1, subband_levels_l1}};

// A block with content at every scale: two tones off the bins and a ramp.
std::vector<double> test_block(int n) {
  std::vector<double> block(n);
  for (int i = 0; i < n; ++i)
    block[i] = 0.3 * std::sin(2 * PI * 37.3 * i / n) + 0.01 * std::cos(2 * PI * 201.7 * i / n) +
               1e-4 * i / n;
  return block;
}

TEST(Model1Spectrum, WindowIsNormalisedHann) {
  for (const Size& s : SIZES) {
    std::vector<double> block(s.n, 1.0);
    s.window_block(block.data());
    // With ones as input the block becomes the window itself: zero at the start, its peak at n / 2
    // and half of that at n / 4. The scale is part of it, so for 1024 the peak is about 0.001595.
    EXPECT_EQ(block[0], 0.0);
    EXPECT_DOUBLE_EQ(block[s.n / 2], std::sqrt(8.0 / 3.0) / s.n);
    EXPECT_DOUBLE_EQ(block[s.n / 4], std::sqrt(8.0 / 3.0) / 2.0 / s.n);
  }
}

TEST(Model1Spectrum, PowerMatchesDirectTransformOnEveryPath) {
  for (const simd::CpuPath path : testing_support::cpu_paths())
    for (const Size& s : SIZES) {
      std::vector<double> block = test_block(s.n);
      // Level, kind and next start with stale values that the call must replace; entry must come
      // through unchanged.
      std::vector<SpectrumLine> lines(s.n / 2, SpectrumLine{1.0, KIND_TONAL, 7, 42});
      s.power_spectrum(block.data(), lines.data(), path);
      std::vector<SpectrumLine> baseline(s.n / 2);
      s.power_spectrum(block.data(), baseline.data(), simd::CpuPath::BASELINE);
      std::vector<long double> cosine(s.n), sine(s.n);
      for (int m = 0; m < s.n; ++m) {
        cosine[m] = std::cos(2.0L * PI * m / s.n);
        sine[m] = std::sin(2.0L * PI * m / s.n);
      }
      for (int k = 0; k < s.n / 2; ++k) {
        long double re = 0, im = 0;
        for (int i = 0; i < s.n; ++i) {
          // The twiddles repeat every n samples, so one period is enough and the index wraps.
          re += block[i] * cosine[(k * i) % s.n];
          im -= block[i] * sine[(k * i) % s.n];
        }
        const double expected = 10.0 * std::log10(static_cast<double>(re * re + im * im)) + 90.309;
        EXPECT_NEAR(lines[k].level, expected, 1e-6) << "n " << s.n << " line " << k;
        // Exact equality on purpose: the path chosen must not change a single bit of the result.
        EXPECT_EQ(lines[k].level, baseline[k].level) << "n " << s.n << " line " << k;
        EXPECT_EQ(lines[k].kind, KIND_NONE);
        EXPECT_EQ(lines[k].next, NOT_LISTED);
        EXPECT_EQ(lines[k].entry, 42);
      }
    }
}

TEST(Model1Spectrum, SilenceSitsAtThePowerFloor) {
  for (const Size& s : SIZES) {
    std::vector<double> block(s.n, 0.0);
    std::vector<SpectrumLine> lines(s.n / 2);
    s.power_spectrum(block.data(), lines.data(), simd::CpuPath::BASELINE);
    // A power of 1e-20 is -200 dB, and the 90.309 dB offset lifts it to -109.691.
    for (const SpectrumLine& line : lines) EXPECT_DOUBLE_EQ(line.level, -109.691);
    double level[32];
    s.subband_levels(lines.data(), level);
    // The n / 2 lines spread over 32 subbands: 16 each for 1024, 8 for 512. Silence then sums to
    // about -97.65 or -100.66 dB.
    const int per_subband = s.n / 64;
    const double expected =
        10.0 * std::log10(1e-20 + per_subband * std::pow(10.0, -109.691 / 10.0));
    for (double l : level) EXPECT_NEAR(l, expected, 1e-9);
  }
}

TEST(Model1Spectrum, SubbandLevelSumsItsOwnLines) {
  for (const Size& s : SIZES) {
    const int per_subband = s.n / 64;
    std::vector<SpectrumLine> lines(s.n / 2, SpectrumLine{-200.0, KIND_NONE, NOT_LISTED, 0});
    lines[per_subband * 3].level = 50.0;      // first line of subband 3
    lines[per_subband * 4 - 1].level = 50.0;  // last line of subband 3
    double level[32];
    s.subband_levels(lines.data(), level);
    EXPECT_NEAR(level[3], 50.0 + 10.0 * std::log10(2.0), 1e-12);
    // The sum starts from 1e-20, which weighs as much as one more line at -200 dB: 16 lines give
    // 17e-20, about -187.7 dB. A 50 dB line counted in the wrong subband would show here or in
    // level[4].
    EXPECT_NEAR(level[2], -200.0 + 10.0 * std::log10(1.0 + per_subband), 1e-9);
    EXPECT_NEAR(level[4], level[2], 1e-9);
  }
}

}  // namespace
