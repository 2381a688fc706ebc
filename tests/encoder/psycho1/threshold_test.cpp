/*
 * Checks the last steps of model 1, from a spectrum with maskers to the SMR, against formulas
 * written out again here. The masking tests load a fresh table, tie spectrum lines to its entries
 * with mapped_lines, run global_threshold and read the masking values it leaves in the table. The
 * subband minimum and SMR steps are fed made-up values instead, so that a wrong entry or a wrong
 * choice shows in the result.
 */
#include "encoder/psycho1/threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference/db_sum.h"

using namespace encoder;

namespace {

std::vector<SpectrumLine> mapped_lines(const ThresholdTable& table) {
  std::vector<SpectrumLine> lines(MODEL1_MAX_LINES,
                                  SpectrumLine{DB_FLOOR, KIND_NONE, NOT_LISTED, 0});
  map_lines_to_entries(lines.data(), table);
  return lines;
}

TEST(Model1Threshold, WithoutMaskersIsTheThresholdInQuiet) {
  struct Case {
    int bitrate, offset;
  };
  // The threshold in quiet drops by 12 dB from 96 kbit/s up; 95 still takes it unchanged.
  for (const Case c : {Case{96, 12}, Case{95, 0}, Case{192, 12}, Case{32, 0}}) {
    SCOPED_TRACE(c.bitrate);
    ThresholdTable table = load_threshold_table(2, 0);
    const auto lines = mapped_lines(table);
    global_threshold(lines.data(), MaskerLists{}, table, c.bitrate);
    for (int i = 1; i < table.count; ++i)
      EXPECT_EQ(table.entries[i].masking,
                reference::db_sum(table.entries[i].quiet - c.offset, DB_FLOOR));
    EXPECT_EQ(table.entries[0].masking, 0.0);
  }
}

// The individual masking threshold as the model defines it, branch by branch.
double individual(double x, double z, double dz, bool tonal) {
  // At z = 17.905 av is -10.948875 for a tonal masker and -5.158375 for noise, so noise masks more
  // at the same level.
  const double av = tonal ? -1.525 - 0.275 * z - 4.5 : -1.525 - 0.175 * z - 0.5;
  double vf;
  // The pieces meet at their borders. For x = 60 the spread is -64 at dz = -3, -30 at -1, 0 at 0
  // and -17 at 1, then falls by 17 - 9 = 8 dB per Bark; a louder masker falls off more slowly
  // there.
  if (dz < -1)
    vf = 17 * (dz + 1) - (0.4 * x + 6);
  else if (dz < 0)
    vf = (0.4 * x + 6) * dz;
  else if (dz < 1)
    vf = -17 * dz;
  else
    vf = -(dz - 1) * (17 - 0.15 * x) - 17;
  return x + av + vf;
}

TEST(Model1Threshold, OneMaskerSpreadsFromMinusThreeToEightBark) {
  for (const bool tonal : {true, false}) {
    SCOPED_TRACE(tonal ? "tonal" : "noise");
    ThresholdTable table = load_threshold_table(2, 0);
    auto lines = mapped_lines(table);
    const int k = 100;  // maps to entry 74 (line 104, 17.905 Bark)
    // A list of one: its head in lists is k and LIST_END closes it. The entry found by
    // mapped_lines has to be kept, as it ties the masker to its Bark value.
    lines[k] = {60.0, tonal ? KIND_TONAL : KIND_NOISE, LIST_END, lines[k].entry};
    MaskerLists lists;
    (tonal ? lists.tonal : lists.noise) = k;
    global_threshold(lines.data(), lists, table, 64);
    const double z = table.entries[lines[k].entry].bark;
    ASSERT_EQ(z, 17.905);
    int reached = 0;
    for (int i = 1; i < table.count; ++i) {
      const ThresholdEntry& e = table.entries[i];
      const double dz = e.bark - z;
      double expected = reference::db_sum(e.quiet, DB_FLOOR);
      if (dz >= -3 && dz < 8) {
        expected =
            reference::db_sum(e.quiet, reference::db_sum(DB_FLOOR, individual(60.0, z, dz, tonal)));
        ++reached;
      }
      EXPECT_DOUBLE_EQ(e.masking, expected) << "entry " << i;
    }
    // Without this the test could pass on thresholds in quiet alone.
    EXPECT_GT(reached, 30);
    // At the masker's own entry X + av is 49.051125 dB (tonal) or 54.841625 dB (noise), on top
    // of the threshold in quiet there (-1.32 dB).
    EXPECT_NEAR(table.entries[74].masking, reference::db_sum(-1.32, tonal ? 49.051125 : 54.841625),
                1e-9);
  }
}

TEST(Model1Threshold, MinimumPerSubband) {
  struct Case {
    int layer, sampling_frequency, sblimit;
    int quiet_from;  // first subband that takes the last entry's threshold in quiet
  };
  for (const Case c : {Case{2, 0, 30, 29}, Case{2, 1, 27, 27}, Case{2, 2, 30, 30},
                       Case{1, 0, 32, 29}, Case{1, 1, 32, 27}, Case{1, 2, 32, 27}}) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " sf " << c.sampling_frequency);
    ThresholdTable table = load_threshold_table(c.layer, c.sampling_frequency);
    // Masking falls as the index rises, so a subband's minimum names its last entry, and missing
    // that entry would show.
    for (int i = 1; i < table.count; ++i) table.entries[i].masking = -i;
    double min_threshold[33];
    for (double& m : min_threshold) m = 1234.0;
    if (c.layer == 2)
      minimum_threshold_l2(table, c.sblimit, min_threshold);
    else
      minimum_threshold_l1(table, min_threshold);
    const int lines_per_subband = c.layer == 2 ? 16 : 8;
    for (int sb = 0; sb < c.sblimit; ++sb) {
      if (sb >= c.quiet_from) {
        EXPECT_EQ(min_threshold[sb], table.entries[table.count - 1].quiet) << sb;
        continue;
      }
      int last_in_subband = 0;
      for (int i = 1; i < table.count; ++i)
        if (table.entries[i].line / lines_per_subband == sb) last_in_subband = i;
      EXPECT_EQ(min_threshold[sb], -last_in_subband) << sb;
    }
    EXPECT_EQ(min_threshold[c.sblimit], 1234.0);
  }
}

TEST(Model1Threshold, SmrTakesTheLargerOfSpectrumAndScaleFactorLevel) {
  const double level[3] = {-50.0, 70.0, 85.0};
  const double scale_max[3] = {1.0, 0.1, 1.0};  // 20 log10(32768) - 10 = 80.309 dB, 60.309 dB
  const double min_threshold[3] = {10.0, 20.0, -5.0};
  double smr[32];
  for (double& s : smr) s = 99.0;
  // In subband 1 the scale factor's 60.309 dB loses to 70; in subband 2 85 dB beats 80.309, and
  // taking off -5 gives 90. The slot past the limit of 3 keeps its 99.
  compute_smr_l2(level, scale_max, min_threshold, 3, smr);
  EXPECT_NEAR(smr[0], 80.309 - 10.0, 1e-5);
  EXPECT_NEAR(smr[1], 70.0 - 20.0, 1e-12);
  EXPECT_NEAR(smr[2], 90.0, 1e-12);
  EXPECT_EQ(smr[3], 99.0);
}

}  // namespace
