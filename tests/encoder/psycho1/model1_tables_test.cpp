/*
 * Pins down the threshold tables and critical bands of both layers at six sampling rates, and the
 * map that gives each spectrum line its table entry. TELLING holds single entries to compare
 * exactly, while SHAPES holds the sizes and end points of every layer and rate pair and drives
 * both the structural test and the map test. The low rates also have their band boundaries
 * compared in full. Entry 0 is a dummy that stands for lines beyond the table, so real entries
 * start at index 1.
 */
#include "encoder/psycho1/model1_tables.h"

#include <gtest/gtest.h>

#include <vector>

using namespace encoder;

namespace {

// sampling_frequency is the rate index: 0..2 the MPEG-1 rates, 3..5 22.05, 24 and 16 kHz.
struct Telling {
  int layer, sampling_frequency, entry, line;
  double bark, quiet;
};

// Table values are the short decimals themselves, so they compare exactly.
constexpr Telling TELLING[] = {
    {1, 0, 1, 1, 0.850, 25.87},
    {1, 0, 2, 2, 1.694, 14.85},
    {1, 0, 48, 48, 17.447, -2.82},
    {1, 0, 49, 50, 17.680, -2.06},
    {1, 0, 72, 96, 21.457, 5.35},
    {1, 0, 73, 100, 21.677, 6.15},
    {1, 0, 96, 192, 24.176, 68.0},
    {1, 0, 106, 232, 24.574, 68.0},
    {1, 0, 25, 25, 13.578, -0.96},
    {1, 1, 1, 1, 0.925, 24.17},
    {1, 1, 48, 48, 17.932, -1.24},
    {1, 1, 72, 96, 21.906, 7.19},
    {1, 1, 102, 216, 24.597, 68.0},
    {1, 2, 1, 1, 0.925, 24.17},
    {1, 2, 48, 48, 17.932, -1.24},
    {1, 2, 72, 96, 21.906, 7.19},
    {1, 2, 102, 216, 24.597, 68.0},
    {2, 0, 1, 1, 0.425, 45.05},
    {2, 0, 2, 2, 0.850, 25.87},
    {2, 0, 48, 48, 13.317, -0.56},
    {2, 0, 49, 50, 13.577, -0.96},
    {2, 0, 96, 192, 21.457, 5.35},
    {2, 0, 97, 200, 21.677, 6.15},
    {2, 0, 130, 464, 24.574, 68.0},
    {2, 1, 1, 1, 0.463, 42.10},
    {2, 1, 48, 48, 13.855, -1.43},
    {2, 1, 96, 192, 21.906, 7.19},
    {2, 1, 126, 432, 24.597, 68.0},
    {2, 2, 1, 1, 0.309, 58.23},
    {2, 2, 2, 2, 0.617, 33.44},
    {2, 2, 48, 48, 11.199, 1.71},
    {2, 2, 96, 192, 19.606, 2.08},
    {2, 2, 117, 360, 22.941, 16.54},
    {2, 2, 121, 392, 23.272, 23.01},
    {2, 2, 132, 480, 23.923, 51.04},
    // The low rates: the 48 kHz steps continued to line 252 (Layer I) or 504 (Layer II), the
    // formulas at the rate's own frequencies (no departures).
    {1, 3, 1, 1, 0.425, 45.05},
    {1, 3, 49, 50, 13.578, -0.96},
    {1, 3, 72, 96, 17.447, -2.82},
    {1, 3, 111, 252, 22.790, 14.41},
    {1, 4, 1, 1, 0.463, 42.10},
    {1, 4, 73, 100, 18.166, -0.51},
    {1, 4, 111, 252, 23.135, 19.97},
    {1, 5, 1, 1, 0.309, 58.23},
    {1, 5, 72, 96, 15.602, -4.57},
    {1, 5, 111, 252, 21.188, 4.54},
    {2, 3, 1, 1, 0.213, 68.0},
    {2, 3, 2, 2, 0.425, 45.05},
    {2, 3, 48, 48, 8.723, 3.25},
    {2, 3, 97, 200, 17.680, -2.06},
    {2, 3, 135, 504, 22.790, 14.41},
    {2, 4, 1, 1, 0.232, 68.0},
    {2, 4, 48, 48, 9.275, 2.93},
    {2, 4, 96, 192, 17.932, -1.24},
    {2, 4, 135, 504, 23.135, 19.97},
    {2, 5, 1, 1, 0.154, 68.0},
    {2, 5, 49, 50, 7.004, 4.29},
    {2, 5, 73, 100, 11.474, 1.49},
    {2, 5, 135, 504, 21.188, 4.54},
};

// Expected dimensions of one table and its bands. entries includes the dummy, so the last valid
// index is entries - 1; boundaries counts the edges, so 27 of them enclose 26 bands.
struct Shape {
  int layer, sampling_frequency, entries, boundaries, last_boundary;
  int first_unmapped;  // first line that keeps the dummy entry
};

constexpr Shape SHAPES[] = {
    {1, 0, 107, 25, 232, 233}, {1, 1, 103, 26, 216, 217}, {1, 2, 103, 24, 240, 217},
    {2, 0, 131, 27, 464, 465}, {2, 1, 127, 27, 432, 433}, {2, 2, 133, 25, 480, 481},
    {1, 3, 112, 24, 252, 253}, {1, 4, 112, 25, 252, 253}, {1, 5, 112, 23, 252, 253},
    {2, 3, 136, 24, 504, 505}, {2, 4, 136, 25, 504, 505}, {2, 5, 136, 23, 504, 505},
};

TEST(Model1Tables, TellingEntries) {
  for (const Telling& t : TELLING) {
    const ThresholdTable& table = load_threshold_table(t.layer, t.sampling_frequency);
    const ThresholdEntry& e = table.entries[t.entry];
    SCOPED_TRACE(testing::Message()
                 << "layer " << t.layer << " sf " << t.sampling_frequency << " entry " << t.entry);
    EXPECT_EQ(e.line, t.line);
    EXPECT_EQ(e.bark, t.bark);
    EXPECT_EQ(e.quiet, t.quiet);
    // A loaded entry must come with its masking field at zero.
    EXPECT_EQ(e.masking, 0.0);
  }
}

TEST(Model1Tables, ShapesDummyEntryAndCeiling) {
  for (const Shape& s : SHAPES) {
    SCOPED_TRACE(testing::Message() << "layer " << s.layer << " sf " << s.sampling_frequency);
    const ThresholdTable& table = load_threshold_table(s.layer, s.sampling_frequency);
    const CriticalBands& bands = load_critical_bands(s.layer, s.sampling_frequency);
    // The counts are asserted, not just expected, because the checks below use them as indices.
    ASSERT_EQ(table.count, s.entries);
    ASSERT_EQ(bands.count, s.boundaries);
    EXPECT_EQ(bands.bounds[0], 1);
    EXPECT_EQ(bands.bounds[bands.count - 1], s.last_boundary);
    EXPECT_EQ(table.entries[0].line, 0);
    EXPECT_EQ(table.entries[0].bark, 0.0);
    EXPECT_EQ(table.entries[0].quiet, 0.0);
    // Starting at 1 also compares the first real entry with the dummy, so its line and Bark value
    // must be above zero. Strict growth rules out duplicate entries.
    for (int i = 1; i < table.count; ++i) {
      EXPECT_GT(table.entries[i].line, table.entries[i - 1].line);
      EXPECT_GT(table.entries[i].bark, table.entries[i - 1].bark);
      EXPECT_LE(table.entries[i].quiet, 68.0);
    }
  }
}

TEST(Model1Tables, LineToEntryMap) {
  for (const Shape& s : SHAPES) {
    SCOPED_TRACE(testing::Message() << "layer " << s.layer << " sf " << s.sampling_frequency);
    const ThresholdTable& table = load_threshold_table(s.layer, s.sampling_frequency);
    SpectrumLine lines[MODEL1_MAX_LINES] = {};
    map_lines_to_entries(lines, table);
    const int line_count = s.layer == 1 ? 256 : 512;
    const int last = table.count - 1;
    EXPECT_EQ(lines[0].entry, 1);
    // No entry lies above the last one, so its line maps to that entry itself instead of one
    // further, which would be past the end of the table.
    EXPECT_EQ(lines[table.entries[last].line].entry, last);
    // A line carrying entry i (other than the last) maps to entry i + 1.
    for (int i = 1; i < last; ++i) EXPECT_EQ(lines[table.entries[i].line].entry, i + 1);
    EXPECT_EQ(lines[s.first_unmapped - 1].entry, last);
    for (int j = s.first_unmapped; j < line_count; ++j) EXPECT_EQ(lines[j].entry, 0) << j;
  }
}

// At the low rates band k starts at the first line whose Bark value, to the entries' three
// decimals, reaches k. At 24 kHz Layer II the three decimals decide two boundaries: line 325
// (20.99983 Bark, stored 21.000) and line 487 (22.99957, 23.000).
TEST(Model1Tables, LowRateBandsAreOneBarkWide) {
  struct Bands {
    int layer, rate;
    std::vector<int> bounds;
  };
  const Bands cases[] = {
      {1, 3, {1,  3,  5,  8,  10, 13, 16,  19,  22,  26,  30,  34,
              40, 46, 54, 63, 75, 89, 106, 126, 149, 177, 213, 252}},
      {1, 4, {1,  3,  5,  7,  9,  12, 14,  17,  20,  24,  27,  32, 37,
              42, 50, 58, 69, 82, 98, 116, 137, 163, 196, 244, 252}},
      {1, 5, {1,  4,  7,  10, 14,  17,  21,  25,  30,  35,  41, 47,
              55, 63, 74, 87, 103, 123, 146, 174, 206, 244, 252}},
      {2, 3, {1,  5,  10,  15,  20,  25,  31,  37,  43,  51,  59,  68,
              79, 92, 107, 126, 150, 178, 212, 252, 298, 354, 426, 504}},
      {2, 4, {1,  5,  9,   14,  18,  23,  28,  34,  40,  47,  54,  63, 73,
              84, 99, 116, 138, 164, 195, 231, 274, 325, 392, 487, 504}},
      {2, 5, {1,   7,   14,  20,  27,  34,  42,  50,  60,  70,  81, 94,
              109, 126, 148, 174, 206, 245, 292, 347, 411, 488, 504}},
  };
  for (const Bands& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " rate " << c.rate);
    const CriticalBands& bands = load_critical_bands(c.layer, c.rate);
    // Comparing whole vectors checks the number of boundaries as well as their values.
    EXPECT_EQ(std::vector<int>(bands.bounds, bands.bounds + bands.count), c.bounds);
  }
}

TEST(Model1Tables, BetweenEntriesLinesMapUpward) {
  const ThresholdTable& table = load_threshold_table(2, 0);
  SpectrumLine lines[MODEL1_MAX_LINES] = {};
  map_lines_to_entries(lines, table);
  // Entries sit at 96, 100, 104 (entries 72..74) and 192, 200 (96, 97).
  EXPECT_EQ(lines[97].entry, 73);
  EXPECT_EQ(lines[99].entry, 73);
  EXPECT_EQ(lines[101].entry, 74);
  EXPECT_EQ(lines[193].entry, 97);
  EXPECT_EQ(lines[199].entry, 97);
}

}  // namespace
