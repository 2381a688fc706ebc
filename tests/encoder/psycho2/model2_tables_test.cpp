/*
 * Checks the tables that model 2 sets up before its first block: partitions, spreading, window,
 * absolute thresholds and the rate lookup behind them. make_setup builds a fresh set for a rate,
 * and its fields are compared with listed values or with rules recomputed here. The absolute
 * threshold rows are also read directly: quiet recomputes a level in dB and stored turns it into
 * the energy scale of the rows.
 */
#include "encoder/psycho2/model2_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>

using namespace encoder;

namespace {

std::unique_ptr<Model2Setup> make_setup(double rate_hz, int layer = 2) {
  auto s = std::make_unique<Model2Setup>();  // value-initialised: zero-filled like the model's
  setup_model2(*s, rate_hz, layer);
  return s;
}

double db(double x) { return 10.0 * std::log10(x); }

}  // namespace

TEST(Model2Tables, PartitionsPerRate) {
  struct Case {
    double rate;
    int count, single_width, single_count, last[3];
    double bark_first, bark_last, norm0;
  };
  const Case cases[] = {
      {44100, 63, 1, 15, {36, 73, 66}, 0.000, 24.542, 1.97},
      {48000, 63, 1, 16, {67, 67, 32}, 0.000, 24.818, 1.85},
      {32000, 59, 2, 18, {37, 37, 37}, 0.156, 23.961, 5.37},
      {22050, 61, 2, 15, {29, 39, 30}, 0.108, 22.485, 3.94},
      {24000, 61, 2, 16, {36, 36, 21}, 0.117, 22.906, 3.81},
      {16000, 57, 3, 16, {28, 32, 4}, 0.156, 21.154, 7.63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const auto s = make_setup(c.rate);
    EXPECT_EQ(s->partition_count, c.count);
    for (int p = 0; p < c.single_count; ++p) EXPECT_EQ(s->partition_lines[p], c.single_width);
    // The next partition differs, so single_count is the exact length of the run and not just a
    // lower bound.
    EXPECT_NE(s->partition_lines[c.single_count], c.single_width);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s->partition_lines[c.count - 3 + i], c.last[i]);
    EXPECT_NEAR(s->partition_bark[0], c.bark_first, 0.0005);
    EXPECT_NEAR(s->partition_bark[c.count - 1], c.bark_last, 0.0005);
    EXPECT_NEAR(s->spread_norm[0], c.norm0, 0.005);
    // Unused slots must stay zero because sums such as spread_norm run over all 63. At 32000 Hz,
    // 59 partitions leave slots 59 to 62 empty; at 44100 Hz none are.
    for (int p = c.count; p < MODEL2_PARTITIONS; ++p) {
      EXPECT_EQ(s->partition_lines[p], 0);
      EXPECT_EQ(s->partition_bark[p], 0.0);
    }
  }
}

// Every line lies in one partition, indices never fall, the counts add up, and the partition
// count stays within the 63 slots for any rate the windows accept.
TEST(Model2Tables, PartitionInvariantsAcrossRateWindows) {
  // The starts are the nominal rates less 200 Hz, as in 44100 - 200. Steps of 0.25 are exact in
  // binary, so the 1601 rates of a window end exactly on lo + 400.
  for (double lo : {43900.0, 47800.0, 31800.0, 21850.0, 23800.0, 15800.0})
    for (double rate = lo; rate <= lo + 400.0; rate += 0.25) {
      const auto s = make_setup(rate);
      ASSERT_LE(s->partition_count, MODEL2_PARTITIONS) << rate;
      ASSERT_EQ(std::accumulate(std::begin(s->partition_lines), std::end(s->partition_lines), 0),
                MODEL2_LINES);
      // Starting at 0, rising by at most 1 and ending at count - 1 means that no partition index
      // is skipped.
      ASSERT_EQ(s->partition_of_line[0], 0);
      for (int j = 1; j < MODEL2_LINES; ++j) {
        const int step = s->partition_of_line[j] - s->partition_of_line[j - 1];
        ASSERT_TRUE(step == 0 || step == 1) << rate << " line " << j;
      }
      ASSERT_EQ(s->partition_of_line[MODEL2_LINES - 1], s->partition_count - 1) << rate;
    }
}

TEST(Model2Tables, SpreadingFunction) {
  // The curve is lopsided and not monotone: 1 Bark gives 0.093 but -1 gives 0.162, and 2.5 Bark
  // gives more than 2.0.
  const std::pair<double, double> cases[] = {{0.0, 1.0},         {0.5, 0.73914},   {1.0, 0.0932261},
                                             {2.0, 0.0146837},   {2.5, 0.0209314}, {-1.0, 0.161924},
                                             {-3.0, 8.55744e-06}};
  for (auto [d, value] : cases) EXPECT_NEAR(spreading_function(d), value, value * 5e-6) << d;
  EXPECT_NEAR(spreading_function(0.0), 1.0, 5e-7);
  EXPECT_EQ(spreading_function(-5.2), 0.0);  // y at or below -100 dB
  EXPECT_GT(spreading_function(-5.0), 0.0);
}

TEST(Model2Tables, SpreadNormTmnAndWindow) {
  const auto s = make_setup(32000);
  for (int b = 0; b < MODEL2_PARTITIONS; ++b) {
    // Compared exactly, so spread_norm must come out as if added in this order, over all slots and
    // not just the used ones. The empty slots make up 3.85 of the 5.37 in spread_norm[0] at this
    // rate.
    double sum = 0;
    for (int k = 0; k < MODEL2_PARTITIONS; ++k) sum += s->spreading[b][k];
    EXPECT_EQ(s->spread_norm[b], sum);
    // The 24.5 floor holds up to 9 Bark; above that tmn grows with Bark, to 39.461 at 23.961.
    EXPECT_EQ(s->tmn[b], std::max(15.5 + s->partition_bark[b], 24.5));
  }
  // The four empty slots (Bark 0) count at partition 0 (Bark 0.156).
  EXPECT_NEAR(4 * s->spreading[0][62], 3.85, 0.01);
  EXPECT_EQ(s->tmn[62], 24.5);
  // The peak lies between samples 512 and 513, so window[512] falls short of 1 by about 2.4e-6.
  EXPECT_NEAR(s->window[512], 1.0, 1e-5);
  EXPECT_NEAR(s->window[0], 0.5 * (1 - std::cos(2 * M_PI * -0.5 / 1024)), 1e-18);
  EXPECT_EQ(s->window[0], s->window[1]);  // centred on i - 0.5
  // At the ceiling, the first block has no low earlier threshold to be held to.
  for (int c = 0; c < 2; ++c)
    for (int j = 0; j < MODEL2_LINES; ++j)
      EXPECT_EQ(s->prev_threshold[c][j], MODEL2_THRESHOLD_CEILING);
}

// Threshold in quiet of the model 1 Layer II table entry at `line` for `rate`, two decimals.
double quiet(int line, double rate) {
  const double f = line * rate / 1024.0 / 1000.0;
  const double q = 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) +
                   0.001 * std::pow(f, 4.0);
  return std::round(std::min(68.0, q) * 100.0) / 100.0;
}

// Rows hold float energies, 41.837 dB above Q: 51.03 dB becomes 92.867 dB. Rounding to float here
// matches their precision.
float stored(double q) { return static_cast<float>(std::pow(10.0, (q + 41.837) / 10.0)); }

TEST(Model2Tables, AbsoluteThresholdTellingValues) {
  struct Case {
    int row, line;
    double db;
  };
  // db is Q + 41.837, so 137.837 marks Q = 96. Neighbouring lines such as 479 and 480 catch a step
  // that is off by one.
  const Case cases[] = {
      {0, 0, 100.067},
      {0, 1, 75.277},
      {0, 100, 36.877},
      {0, 472, 92.867},
      {0, 479, 92.867},
      {0, 480, 137.837},
      {0, 512, 137.837},
      {1, 0, 86.887},
      {1, 1, 67.707},
      {1, 100, 40.507},
      {1, 368, 110.967},
      {1, 463, 110.967},
      {1, 464, 137.837},
      {2, 0, 83.937},
      {2, 1, 66.007},
      {2, 100, 41.957},
      {2, 332, 109.837},
      {2, 335, 109.837},
      {2, 428, 137.837},
      // The low rates, on their own curves: Q of line 0 is the table's first entry (68 dB at
      // Layer II's 10.8, 11.7 and 7.8 Hz), Q = 96 from the last entry's line 504 up.
      {3, 0, 109.837},
      {3, 1, 86.887},
      {3, 100, 40.457},
      {3, 503, 56.247},
      {3, 504, 137.837},
      {4, 0, 109.837},
      {4, 1, 83.937},
      {4, 100, 39.497},
      {4, 503, 61.807},
      {4, 504, 137.837},
      {5, 0, 109.837},
      {5, 1, 100.067},
      {5, 100, 43.107},
      {5, 503, 46.377},
      {5, 504, 137.837},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(db(abs_threshold_row(c.row)[c.line]), c.db, 0.0005)
        << "row " << c.row << " line " << c.line;
  // Q = 96 entries hold the stored value, not the rule's 60771505537024.
  EXPECT_EQ(abs_threshold_row(0)[480], 60776765194240.0f);
  EXPECT_EQ(abs_threshold_row(2)[428], 60776765194240.0f);

  // The rule (Q of the first table entry above the line) next to the departures.
  struct RuleCase {
    int row, line;
    double q;
  };
  const RuleCase rules[] = {
      {0, 0, quiet(1, 32000)},
      {0, 471, quiet(472, 32000)},
      {0, 472, 51.03},
      {1, 49, quiet(50, 44100)},
      {1, 50, quiet(52, 44100) - 0.01},
      {1, 52, quiet(54, 44100)},
      {1, 367, quiet(368, 44100) - 0.01},
      {1, 368, 69.13},
      {2, 331, quiet(336, 48000)},
      {2, 332, 68.00},
      {2, 427, quiet(432, 48000)},
      {3, 101, quiet(104, 22050)},
      {4, 250, quiet(256, 24000)},
      {5, 499, quiet(504, 16000)},
  };
  for (const RuleCase& r : rules)
    EXPECT_NEAR(abs_threshold_row(r.row)[r.line], stored(r.q), stored(r.q) * 1e-7)
        << "row " << r.row << " line " << r.line;

  double loaded[MODEL2_LINES];
  for (int row = 0; row < 3; ++row) {
    load_absolute_threshold(loaded, row);
    for (int j = 0; j < MODEL2_LINES; ++j) ASSERT_EQ(loaded[j], abs_threshold_row(row)[j]);
  }
  EXPECT_EQ(make_setup(44100)->abs_threshold[0], abs_threshold_row(0)[0]);
  EXPECT_EQ(make_setup(32000)->abs_threshold[0], abs_threshold_row(2)[0]);
}

TEST(Model2Tables, RateIndexAndUnsupportedRate) {
  // A fraction past the upper end still counts as inside: 44300.9 is accepted, while 22251.0 is a
  // whole hertz past 22050 + 200 and is refused.
  EXPECT_EQ(model2_rate_index(43900.9), 0);
  EXPECT_EQ(model2_rate_index(44300.9), 0);
  EXPECT_EQ(model2_rate_index(48200.0), 1);
  EXPECT_EQ(model2_rate_index(31800.0), 2);
  EXPECT_EQ(model2_rate_index(22050.0), 3);
  EXPECT_EQ(model2_rate_index(24200.9), 4);
  EXPECT_EQ(model2_rate_index(15800.0), 5);
  testing::internal::CaptureStdout();
  EXPECT_THROW(model2_rate_index(22251.0), std::invalid_argument);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
