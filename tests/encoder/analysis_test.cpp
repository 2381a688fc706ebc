/*
 * Checks the encoder's subband analysis: the window and matrix tables, the ring of past samples
 * kept per channel, and the subband values computed from them. Two routes are compared, the fused
 * analyze_subbands and a pair of reference steps that first window the history into separate taps
 * and then matrix those taps into subbands. Both routes keep their history and write offset in an
 * AnalysisState, so blocks of 32 samples must arrive in time order and a comparison needs one
 * state per route. The routes must agree exactly, which makes the order of floating-point
 * operations part of the contract, while the sine test allows a tolerance.
 */
#include "encoder/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cpu_paths.h"
#include "reference/analysis_steps.h"
#include "simd/cpu_path.h"
#include "test_support.h"

using namespace encoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

// Dividing by a power of two changes just the exponent, so a windowed product stays exact. The
// largest magnitude, 75038 * 32768 = 2458845184, is below 2^32 and fits a double without rounding.
constexpr double SCALE = 68719476736.0;  // 2^36

// The callee moves cursor forward, and the check against block + 32 catches a path that consumes
// too many or too few samples. The state carries over between calls, so the result depends on the
// blocks fed before.
std::vector<double> subbands_of(AnalysisState& state, const int16_t* block, int ch,
                                simd::CpuPath path = PATH) {
  std::vector<double> out(SUBBANDS);
  const int16_t* cursor = block;
  analyze_subbands(state, cursor, out.data(), ch, path);
  EXPECT_EQ(cursor, block + 32);
  return out;
}

// The same from the two plain steps.
std::vector<double> two_step_subbands_of(AnalysisState& state, const int16_t* block, int ch) {
  double windowed[ANALYSIS_TAPS];
  std::vector<double> out(SUBBANDS);
  const int16_t* cursor = block;
  reference::window_subband_input(state, cursor, windowed, ch);
  EXPECT_EQ(cursor, block + 32);
  reference::matrix_subbands(windowed, out.data());
  return out;
}

}  // namespace

TEST(AnalysisWindow, TellingEntriesSymmetryAndSharedTable) {
  EXPECT_EQ(ANALYSIS_WINDOW[0], 0);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(ANALYSIS_WINDOW[i], -1) << i;
  for (int i = 7; i <= 10; ++i) EXPECT_EQ(ANALYSIS_WINDOW[i], -2) << i;
  EXPECT_EQ(ANALYSIS_WINDOW[64], 213);
  EXPECT_EQ(ANALYSIS_WINDOW[128], 2037);
  EXPECT_EQ(ANALYSIS_WINDOW[192], 6574);
  EXPECT_EQ(ANALYSIS_WINDOW[256], 75038);
  for (int i = 0; i < ANALYSIS_TAPS; ++i) EXPECT_LE(std::abs(ANALYSIS_WINDOW[i]), 75038) << i;
  // The second half mirrors the first with the sign flipped, except at multiples of 64, where the
  // sign stays. Entry 1 is -1, so entry 511 must be 1, while entry 64 is 213 and so is entry 448.
  for (int i = 1; i < ANALYSIS_TAPS / 2; ++i) {
    const int mirrored = i % 64 == 0 ? ANALYSIS_WINDOW[i] : -ANALYSIS_WINDOW[i];
    EXPECT_EQ(ANALYSIS_WINDOW[512 - i], mirrored) << i;
  }
  const std::string path = testing_support::shared_path("tables/analysis_window.txt");
  REQUIRE_SHARED(path);
  const std::vector<double> listed = testing_support::table_values(path);
  // A fatal check, because the loop below indexes listed up to ANALYSIS_TAPS and would read past
  // the end of a shorter table.
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(ANALYSIS_TAPS));
  for (int i = 0; i < ANALYSIS_TAPS; ++i) EXPECT_EQ(ANALYSIS_WINDOW[i], listed[i]) << i;
}

TEST(AnalysisMatrix, ListedEntriesAndNineDecimalRounding) {
  const AnalysisMatrix& m = analysis_matrix();
  EXPECT_EQ(m[0][0], 707106781 * 1e-9);
  int zeros = 0, multiply_differs = 0;
  for (int k = 0; k < SUBBANDS; ++k)
    for (int i = 0; i < ANALYSIS_FOLD; ++i) {
      // The angle is n * pi / 64. For k = 0 and i = 0, n is 16 and the cosine of pi/4 rounds to
      // 0.707106781, the value checked above.
      const int n = (16 - i) * (2 * k + 1);
      if (i == 16) {
        EXPECT_EQ(m[k][i], 1.0);
      }
      // Odd multiples of 32 are odd multiples of pi/2, where the cosine is zero. At i = 48 and k =
      // 0, n is -32 and n / 32 is -1; the remainder by 2 is then -1, so the test must be for
      // nonzero, not for 1.
      if (n % 32 == 0 && (n / 32) % 2 != 0) {
        EXPECT_EQ(m[k][i], 0.0) << k << "," << i;
        // Negative zero compares equal to 0.0, so the equality above cannot see a wrong sign; the
        // sign bit is checked separately.
        EXPECT_FALSE(std::signbit(m[k][i])) << k << "," << i;
        ++zeros;
      }
      // The rounded integer times 1e-9, which differs from a division by 1e9 in many entries.
      const double r = std::round(std::cos(n * 3.141592653589793 / 64) * 1e9);
      EXPECT_EQ(m[k][i], r * 1e-9) << k << "," << i;
      if (r * 1e-9 != r / 1e9) ++multiply_differs;
    }
  EXPECT_GT(zeros, 0);
  EXPECT_GT(multiply_differs, 0);
}

TEST(AnalysisFilterbank, ZeroHistoryAndZeroInputGiveZeros) {
  AnalysisState state;
  const int16_t zeros[32] = {};
  for (int step = 0; step < 3; ++step)
    for (double v : subbands_of(state, zeros, 0)) EXPECT_EQ(v, 0.0);
}

TEST(AnalysisFilterbank, WriteOffsetWalksDownAndWrapsAfterSixteenSteps) {
  AnalysisState state;
  const int16_t block[32] = {};
  std::vector<int> seen;
  for (int step = 0; step < 17; ++step) {
    // The offset is recorded before the block is fed, so seen starts at 0, goes on to 480, 448 and
    // so down to 32, and its 17th entry is 0 again.
    seen.push_back(state.fifo_offset[0]);
    subbands_of(state, block, 0);
  }
  std::vector<int> expected = {0};
  for (int off = 480; off > 0; off -= 32) expected.push_back(off);
  expected.push_back(0);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(state.fifo_offset[1], 0);  // the other channel's ring is untouched
}

TEST(AnalysisFilterbank, WindowedValuesAreExactProductsNewestFirst) {
  AnalysisState state;
  int16_t first[32], second[32];
  for (int i = 0; i < 32; ++i) {
    first[i] = static_cast<int16_t>(i == 0 ? -32768 : 1000 * i - 15000);
    second[i] = static_cast<int16_t>(i == 31 ? 32767 : -777 * i);
  }
  double windowed[ANALYSIS_TAPS];
  const int16_t* cursor = first;
  reference::window_subband_input(state, cursor, windowed, 1);
  cursor = second;
  reference::window_subband_input(state, cursor, windowed, 1);
  for (int i = 0; i < ANALYSIS_TAPS; ++i) {
    // Tap i pairs with the i-th most recent sample: the second block's last sample at tap 0.
    const double s = i < 32 ? second[31 - i] : i < 64 ? first[63 - i] : 0.0;
    // Tap 0 takes second[31], tap 32 takes first[31] and tap 63 takes first[0]. Later taps see the
    // zeros of a fresh state.
    EXPECT_EQ(windowed[i], s * ANALYSIS_WINDOW[i] / SCALE) << i;
  }
}

TEST(AnalysisFilterbank, ChannelsAreIndependent) {
  const auto input = testing_support::sine(1, 44100, 1000, 0.5, 32 * 8);
  AnalysisState alone, interleaved;
  const int16_t noise[32] = {12345, -32768, 32767, 1, -1, 999};
  for (int step = 0; step < 8; ++step) {
    const int16_t* block = input.data() + 32 * step;
    const std::vector<double> a = subbands_of(alone, block, 0);
    const std::vector<double> b = subbands_of(interleaved, block, 0);
    // Feeding channel 1 between channel 0's blocks would disturb the next step's result if the two
    // shared history or a write offset.
    subbands_of(interleaved, noise, 1);
    EXPECT_EQ(a, b) << step;
  }
}

TEST(AnalysisFilterbank, FullScaleSineLandsInItsSubband) {
  for (int band : {0, 3, 10, 20, 31}) {
    // At 48 kHz a subband is 750 Hz wide, so band 3 gets a tone at its centre, 2625 Hz.
    const double rate = 48000, frequency = (band + 0.5) * rate / 64;
    const auto input = testing_support::sine(1, 48000, frequency, 1.0, 32 * 64);
    AnalysisState state;
    double power[SUBBANDS] = {};
    for (int step = 0; step < 64; ++step) {
      const std::vector<double> out = subbands_of(state, input.data() + 32 * step, 0);
      if (step < 16) continue;  // let the 512-sample history fill
      // Of the 64 steps, 16 are skipped; dividing by the 48 that remain turns the sum into a mean.
      for (int sb = 0; sb < SUBBANDS; ++sb) power[sb] += out[sb] * out[sb] / 48;
    }
    // The tone sits at a quarter of the subband rate: its amplitude is sqrt(2 x mean power).
    EXPECT_NEAR(std::sqrt(2 * power[band]), 1.0, 0.01) << band;
    for (int sb = 0; sb < SUBBANDS; ++sb) {
      // Neighbouring subbands are left out because their filters overlap, so a tone may show up
      // there too.
      if (std::abs(sb - band) > 1) {
        EXPECT_LT(std::sqrt(2 * power[sb]), 1e-3) << band << " leaks into " << sb;
      }
    }
  }
}

TEST(AnalysisFilterbank, MatrixingEqualsTheDirectInOrderSums) {
  double windowed[ANALYSIS_TAPS];
  for (int i = 0; i < ANALYSIS_TAPS; ++i) windowed[i] = std::sin(i * 0.37) * (i % 7 - 3) / 1e5;
  double out[SUBBANDS];
  reference::matrix_subbands(windowed, out);
  const AnalysisMatrix& m = analysis_matrix();
  for (int k = 0; k < SUBBANDS; ++k) {
    double sum = 0.0;
    for (int i = 0; i < ANALYSIS_FOLD; ++i) {
      double y = 0.0;
      // The eight taps are folded before the multiplication, in rising j. Floating-point addition
      // is not associative, so another order could change the last bits and fail the exact
      // comparison.
      for (int j = 0; j < 8; ++j) y += windowed[i + 64 * j];
      sum += m[k][i] * y;
    }
    EXPECT_EQ(out[k], sum) << k;
  }
}

TEST(AnalysisFilterbank, FusedStepGivesTheTwoStepsBitsOnEveryPath) {
  // Full-scale noise on both channels over more than one trip round the rings.
  for (const simd::CpuPath path : testing_support::cpu_paths()) {
    AnalysisState two_steps, fused;
    // Seeded inside the path loop, so that each path gets the same noise. The generator relies on
    // unsigned wraparound, and samples come from its upper 16 bits.
    uint32_t seed = 12345;
    for (int step = 0; step < 40; ++step)
      for (int ch = 0; ch < 2; ++ch) {
        int16_t block[32];
        for (int16_t& s : block) {
          seed = seed * 1664525u + 1013904223u;
          s = static_cast<int16_t>(seed >> 16);
        }
        const std::vector<double> expected = two_step_subbands_of(two_steps, block, ch);
        const std::vector<double> out = subbands_of(fused, block, ch, path);
        for (int k = 0; k < SUBBANDS; ++k) ASSERT_EQ(out[k], expected[k]) << step << "," << k;
      }
  }
}
