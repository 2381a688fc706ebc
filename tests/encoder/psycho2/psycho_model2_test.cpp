#include "encoder/psycho2/psycho_model2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "encoder/psycho2/model2_tables.h"
#include "simd/cpu_path.h"

using namespace encoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

constexpr int ROW = 1152;
constexpr int HISTORY = 1056;

struct Channel {
  std::vector<int16_t> history = std::vector<int16_t>(HISTORY, 0);
  double smr[32] = {};
};

std::vector<int16_t> tone(double frequency, double rate, double amplitude, int start) {
  std::vector<int16_t> row(ROW);
  for (int i = 0; i < ROW; ++i)
    row[i] = static_cast<int16_t>(
        std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * (start + i) / rate)));
  return row;
}

std::vector<int16_t> noise(unsigned seed, int amplitude) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> sample(-amplitude, amplitude);
  std::vector<int16_t> row(ROW);
  for (int16_t& v : row) v = static_cast<int16_t>(sample(rng));
  return row;
}

void call(Model2State& state, Channel& c, const std::vector<int16_t>& row, int ch, int layer,
          double rate = 44100) {
  psycho_model2(row.data(), c.history.data(), ch, layer, c.smr, rate, state, PATH);
}

}  // namespace

// Digital silence: every line holds the floor energy (line 512 none), thresholds are positive,
// so every ratio is finite, and far below 0 dB.
TEST(Model2, SilenceGivesFiniteRatios) {
  const std::vector<int16_t> silence(ROW, 0);
  for (int layer : {1, 2})
    for (double rate : {44100.0, 48000.0, 32000.0}) {
      Model2State state;
      Channel c;
      for (int frame = 0; frame < 3; ++frame) call(state, c, silence, 0, layer, rate);
      for (int sb = 0; sb < 32; ++sb) {
        EXPECT_TRUE(std::isfinite(c.smr[sb])) << layer << " " << rate << " sb " << sb;
        EXPECT_LT(c.smr[sb], -20.0) << layer << " " << rate << " sb " << sb;
      }
    }
}

// Layer II consumes the whole row in two blocks of 576; the history ends with its last 1056
// samples. Layer I shifts by 384 and appends the row's 448.
TEST(Model2, HistoryBufferPerLayer) {
  const auto a = noise(1, 20000), b = noise(2, 20000);
  {
    Model2State state;
    Channel c;
    call(state, c, a, 0, 2);
    EXPECT_TRUE(std::equal(c.history.begin(), c.history.end(), a.begin() + ROW - HISTORY));
  }
  {
    Model2State state;
    Channel c;
    call(state, c, a, 0, 1);
    call(state, c, b, 0, 1);
    EXPECT_TRUE(std::equal(c.history.begin() + 576, c.history.begin() + 1024, b.begin()));
    EXPECT_TRUE(std::equal(c.history.begin() + 192, c.history.begin() + 576, a.begin()));
    EXPECT_TRUE(
        std::all_of(c.history.begin(), c.history.begin() + 192, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(
        std::all_of(c.history.begin() + 1024, c.history.end(), [](int16_t v) { return v == 0; }));
  }
}

// Layer I toggles the slots once per frame, in channel 0's call, so channel 1 writes the slot
// channel 0 just wrote; Layer II toggles once per block, so every call ends where it started.
TEST(Model2, SlotTogglingPerLayer) {
  const auto row = noise(3, 1000);
  Model2State l1;
  Channel left, right;
  for (int frame = 0; frame < 3; ++frame) {
    const int before = l1.slot_new;
    call(l1, left, row, 0, 1);
    EXPECT_EQ(l1.slot_new, 1 - before);
    EXPECT_EQ(l1.slot_old, before);
    call(l1, right, row, 1, 1);
    EXPECT_EQ(l1.slot_new, 1 - before);
    EXPECT_EQ(l1.setup->magnitude_history[0][l1.slot_new][5],
              l1.setup->magnitude_history[1][l1.slot_new][5]);
  }

  Model2State l2;
  for (int call_index = 0; call_index < 3; ++call_index)
    for (int ch : {0, 1}) {
      call(l2, ch ? right : left, row, ch, 2);
      EXPECT_EQ(l2.slot_new, 0);
      EXPECT_EQ(l2.slot_old, 1);
    }
  // Block 0 wrote slot 1, block 1 slot 0, for each channel.
  EXPECT_GT(l2.setup->magnitude_history[1][0][5], 0.0);
  EXPECT_GT(l2.setup->magnitude_history[1][1][5], 0.0);
}

// The first block predicts from zero histories, so every line counts as unpredictable (noise
// like); once two blocks of a steady tone are known, its subband turns tonal and its ratio
// rises by more than the tone-over-noise masking difference.
TEST(Model2, FirstBlockPredictsFromZeroHistories) {
  const double f = 3000.0;  // subband 4 at 44.1 kHz
  Model2State state;
  Channel c;
  call(state, c, tone(f, 44100, 0.5, 0), 0, 2);
  const double first = c.smr[4];
  for (int frame = 1; frame < 4; ++frame) call(state, c, tone(f, 44100, 0.5, frame * ROW), 0, 2);
  EXPECT_GT(c.smr[4] - first, 8.0);

  // White noise stays unpredictable: no such rise.
  Model2State noisy;
  Channel n;
  call(noisy, n, noise(4, 8000), 0, 2);
  const double noise_first = n.smr[20];
  for (unsigned frame = 1; frame < 4; ++frame) call(noisy, n, noise(4 + frame, 8000), 0, 2);
  EXPECT_NEAR(n.smr[20], noise_first, 3.0);
}

// Layer I: after quiet blocks the threshold of a sudden loud block is held to 32x the previous
// one, but never below 25 dB under its own value, so the ratios there rise by 25 dB; Layer II
// has no such limit.
TEST(Model2, LayerOnePreEchoLimit) {
  auto loud_after_quiet = [](int layer, bool forget_previous) {
    Model2State state;
    Channel c;
    const std::vector<int16_t> silence(ROW, 0);
    for (int frame = 0; frame < 4; ++frame) call(state, c, silence, 0, layer);
    if (forget_previous)
      std::fill(&state.setup->prev_threshold[0][0], &state.setup->prev_threshold[0][0] + 513,
                MODEL2_THRESHOLD_CEILING);
    auto row = noise(9, 30000);
    call(state, c, row, 0, layer);
    return std::vector<double>(c.smr, c.smr + 32);
  };
  const auto limited = loud_after_quiet(1, false);
  const auto unlimited = loud_after_quiet(1, true);
  // Up to subband 22 the loud block's threshold is far above 32x the quiet one; the top
  // subbands sit under the absolute threshold, which the quiet blocks carried over too.
  for (int sb = 1; sb <= 22; ++sb) EXPECT_NEAR(limited[sb] - unlimited[sb], 25.003, 0.001) << sb;
  for (int sb = 29; sb < 32; ++sb) EXPECT_EQ(limited[sb], unlimited[sb]) << sb;
  EXPECT_EQ(loud_after_quiet(2, false), loud_after_quiet(2, true));
}

// A fresh state is a fresh run; the first call's rate and layer fix the tables.
TEST(Model2, StatePerRunAndFirstCallFixesTables) {
  const auto row = tone(1000, 48000, 0.3, 0);
  std::vector<double> runs[2];
  for (auto& run : runs) {
    Model2State state;
    Channel c;
    for (int frame = 0; frame < 3; ++frame) call(state, c, row, 0, 2, 48000);
    run.assign(c.smr, c.smr + 32);
  }
  EXPECT_EQ(runs[0], runs[1]);

  Model2State state;
  Channel c;
  call(state, c, row, 0, 2, 48000);
  call(state, c, row, 0, 2, 12345);  // not looked at again
  call(state, c, row, 0, 2, 48000);
  EXPECT_EQ(std::vector<double>(c.smr, c.smr + 32), runs[0]);
}

// Another layer value only runs the set-up, leaving out and the history alone.
TEST(Model2, OtherLayersOnlySetUp) {
  Model2State state;
  Channel c;
  std::fill(std::begin(c.smr), std::end(c.smr), 7.0);
  call(state, c, noise(5, 100), 0, 3);
  ASSERT_NE(state.setup, nullptr);
  EXPECT_EQ(state.setup->buffer_length, 1056);
  EXPECT_EQ(c.smr[0], 7.0);
  EXPECT_TRUE(std::all_of(c.history.begin(), c.history.end(), [](int16_t v) { return v == 0; }));
}

TEST(Model2, UnsupportedRateThrowsAndPrintsNothing) {
  Model2State state;
  Channel c;
  testing::internal::CaptureStdout();
  EXPECT_THROW(call(state, c, noise(6, 100), 0, 2, 11025), std::invalid_argument);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(state.setup, nullptr);
}
