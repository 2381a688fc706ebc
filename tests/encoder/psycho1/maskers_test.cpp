#include "encoder/psycho1/maskers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "encoder/psycho1/line_levels.h"
#include "simd/cpu_path.h"
#include "test_support.h"

using namespace encoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

// A fresh spectrum at `background` dB with the entry map of the given table.
std::vector<SpectrumLine> flat(int layer, int sampling_frequency, double background) {
  std::vector<SpectrumLine> lines(MODEL1_MAX_LINES,
                                  SpectrumLine{background, KIND_NONE, NOT_LISTED, 0});
  map_lines_to_entries(lines.data(), load_threshold_table(layer, sampling_frequency));
  return lines;
}

std::vector<int> walk(const std::vector<SpectrumLine>& lines, int head) {
  std::vector<int> out;
  for (int k = head; k != LIST_END && out.size() < 600; k = lines[k].next) out.push_back(k);
  return out;
}

void expect_wiped(const SpectrumLine& line) {
  EXPECT_EQ(line.level, DB_FLOOR);
  EXPECT_EQ(line.kind, KIND_NONE);
  EXPECT_EQ(line.next, NOT_LISTED);
}

TEST(Model1Tonal, CandidateAtLineTwoSkipsTestAndWipe) {
  auto lines = flat(2, 0, 0.0);
  lines[1].level = 10.0;
  lines[2].level = 20.0;
  lines[3].level = 10.0;
  lines[4].level = 19.0;  // would fail a 7 dB test against line 2
  const int head = find_tonal_l2(lines.data());
  EXPECT_EQ(walk(lines, head), std::vector<int>{2});
  EXPECT_DOUBLE_EQ(lines[2].level, 10.0 * std::log10(100.0 + 10.0 + 10.0));
  EXPECT_EQ(lines[2].kind, KIND_TONAL);
  EXPECT_EQ(lines[1].level, 10.0);
  EXPECT_EQ(lines[3].level, 10.0);
  EXPECT_EQ(lines[4].kind, KIND_NONE);  // 4 is a candidate of width 2 that fails against 2
  EXPECT_EQ(lines[4].next, NOT_LISTED);
}

TEST(Model1Tonal, SevenDbTestAtTheEdgeOfTheWidth) {
  struct Case {
    int k, neighbour;
    double level;
    bool tonal;
  };
  // k = 10 has width 2, k = 100 width 3, k = 200 width 6, k = 300 width 12.
  const Case cases[] = {
      {10, 12, 23.0, true},      {10, 12, 23.001, false},  {10, 8, 23.001, false},
      {10, 13, 29.0, true},      {100, 97, 23.001, false}, {100, 104, 29.0, true},
      {200, 206, 23.001, false}, {200, 207, 29.0, true},   {300, 312, 23.001, false},
      {300, 288, 23.001, false}, {300, 313, 29.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << " neighbour " << c.neighbour);
    auto lines = flat(2, 0, 0.0);
    lines[c.k].level = 30.0;
    lines[c.neighbour].level = c.level;
    const int head = find_tonal_l2(lines.data());
    const std::vector<int> list = walk(lines, head);
    const bool listed = !list.empty() && list.front() == c.k;
    EXPECT_EQ(listed, c.tonal);
    EXPECT_EQ(lines[c.k].kind, c.tonal ? KIND_TONAL : KIND_NONE);
  }
}

TEST(Model1Tonal, AcceptedComponentDropsAndWipesItsNeighbours) {
  auto lines = flat(2, 0, 0.0);
  lines[10].level = 30.0;
  lines[12].level = 23.0;  // a candidate itself, within width 2 of line 10
  lines[20].level = 30.0;
  const int head = find_tonal_l2(lines.data());
  EXPECT_EQ(walk(lines, head), (std::vector<int>{10, 20}));
  for (int j : {8, 9, 11, 12, 18, 19, 21, 22}) {
    SCOPED_TRACE(j);
    expect_wiped(lines[j]);
  }
  // Line 10 sums its neighbours as the spectrum had them (0 dB each).
  EXPECT_DOUBLE_EQ(lines[10].level, 10.0 * std::log10(1000.0 + 1.0 + 1.0));
}

TEST(Model1Tonal, WiderNeighbourhoodRemovesThePreviousComponent) {
  auto lines = flat(2, 0, 0.0);
  lines[40].level = 30.0;
  lines[61].level = 30.0;  // width 2
  lines[64].level = 50.0;  // width 3 reaches back to line 61
  const int head = find_tonal_l2(lines.data());
  EXPECT_EQ(walk(lines, head), (std::vector<int>{40, 64}));
  expect_wiped(lines[61]);

  auto alone = flat(2, 0, 0.0);
  alone[61].level = 30.0;
  alone[64].level = 50.0;
  EXPECT_EQ(walk(alone, find_tonal_l2(alone.data())), std::vector<int>{64});
}

TEST(Model1Tonal, PureToneGivesOneComponentAtItsLine) {
  struct Case {
    int layer, rate_hz, n;
    double frequency_hz, amplitude;
    int line;
  };
  const Case cases[] = {{2, 44100, 1024, 1000.0, 0.5, 23},
                        {2, 48000, 1024, 40 * 48000.0 / 1024, 0.25, 40},
                        {1, 32000, 512, 5000.0, 0.8, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency_hz);
    const int sf = c.rate_hz == 44100 ? 0 : c.rate_hz == 48000 ? 1 : 2;
    const auto pcm = testing_support::sine(1, c.rate_hz, c.frequency_hz, c.amplitude, c.n);
    std::vector<double> block(c.n);
    for (int i = 0; i < c.n; ++i) block[i] = pcm[i] / 32768.0;
    auto lines = flat(c.layer, sf, 0.0);
    MaskerLists lists;
    if (c.layer == 2) {
      window_block_l2(block.data());
      power_spectrum_l2(block.data(), lines.data(), PATH);
      lists.tonal = find_tonal_l2(lines.data());
    } else {
      window_block_l1(block.data());
      power_spectrum_l1(block.data(), lines.data(), PATH);
      lists.tonal = find_tonal_l1(lines.data());
    }
    const ThresholdTable& table = load_threshold_table(c.layer, sf);
    lists.noise = find_noise(lines.data(), c.n / 2, load_critical_bands(c.layer, sf), table);
    decimate_maskers(lines.data(), lists, table);
    ASSERT_EQ(walk(lines, lists.tonal), std::vector<int>{c.line});
    // The tone's power, restored by the window factor, over the line and its two neighbours.
    EXPECT_NEAR(lines[c.line].level, 90.309 + 20.0 * std::log10(c.amplitude / 2.0), 0.2);
  }
}

TEST(Model1Noise, EmptyBandSitsAtItsMiddleAndIsRemoved) {
  auto lines = flat(2, 0, 20.0);
  // Band 16 covers lines 64..75: make every line tonal or wiped.
  for (int j = 64; j < 76; ++j) lines[j].level = DB_FLOOR;
  lines[66].level = 40.0;
  lines[66].kind = KIND_TONAL;
  lines[66].next = LIST_END;
  const ThresholdTable& table = load_threshold_table(2, 0);
  MaskerLists lists;
  lists.tonal = 66;
  lists.noise = find_noise(lines.data(), 512, load_critical_bands(2, 0), table);
  const std::vector<int> noise = walk(lines, lists.noise);
  ASSERT_EQ(noise.size(), 26u);
  EXPECT_EQ(noise[16], 70);
  EXPECT_EQ(lines[70].level, DB_FLOOR);
  EXPECT_EQ(lines[70].kind, KIND_NOISE);
  decimate_maskers(lines.data(), lists, table);
  EXPECT_EQ(lines[70].kind, KIND_NONE);
  for (int k : walk(lines, lists.noise)) EXPECT_NE(k, 70);
  EXPECT_EQ(walk(lines, lists.tonal), std::vector<int>{66});
}

TEST(Model1Noise, PositionIsTheEnergyWeightedBarkOffset) {
  auto lines = flat(2, 0, DB_FLOOR);
  const ThresholdTable& table = load_threshold_table(2, 0);
  // Band 20 covers lines 124..147; two equal lines give the mean of their Bark offsets.
  lines[130].level = 30.0;
  lines[140].level = 30.0;
  const double offset =
      (table.entries[lines[130].entry].bark - 20 + table.entries[lines[140].entry].bark - 20) / 2;
  const int k = 124 + static_cast<int>(offset * 24);
  find_noise(lines.data(), 512, load_critical_bands(2, 0), table);
  EXPECT_EQ(lines[k].kind, KIND_NOISE);
  EXPECT_NEAR(lines[k].level, 30.0 + 10.0 * std::log10(2.0), 1e-12);
  EXPECT_EQ(lines[130].level, DB_FLOOR);
  EXPECT_EQ(lines[140].level, DB_FLOOR);
}

TEST(Model1Noise, TonalPositionMovesDown) {
  auto lines = flat(2, 0, DB_FLOOR);
  lines[24] = {30.0, KIND_TONAL, LIST_END, lines[24].entry};  // middle of band 9 (22..25)
  const int head =
      find_noise(lines.data(), 512, load_critical_bands(2, 0), load_threshold_table(2, 0));
  const std::vector<int> noise = walk(lines, head);
  ASSERT_EQ(noise.size(), 26u);
  EXPECT_EQ(noise[9], 23);
  EXPECT_EQ(lines[24].kind, KIND_TONAL);
  EXPECT_EQ(lines[24].level, 30.0);
}

TEST(Model1Noise, LaterComponentOnTheSameLineTakesItOver) {
  // Layer II at 44.1 kHz: band 0 (line 1) places its 30 dB on line 1; band 1 (line 2) is tonal
  // only, so its empty component goes to the middle line 2, steps down to 1 and replaces it.
  auto lines = flat(2, 0, DB_FLOOR);
  lines[1].level = 30.0;
  lines[2] = {35.0, KIND_TONAL, LIST_END, lines[2].entry};
  const int head =
      find_noise(lines.data(), 512, load_critical_bands(2, 0), load_threshold_table(2, 0));
  const std::vector<int> noise = walk(lines, head);
  ASSERT_EQ(noise.size(), 25u);
  EXPECT_EQ(noise[0], 1);
  EXPECT_EQ(noise[1], 4);  // band 2 (lines 3, 4) follows directly
  EXPECT_EQ(lines[1].kind, KIND_NOISE);
  EXPECT_EQ(lines[1].level, DB_FLOOR);
}

TEST(Model1Noise, ComponentAboveItsBandIsSummedByTheNext) {
  // Layer I at 44.1 kHz: band 0 is line 1 alone, whose Bark (1.694) puts the component on
  // line 2, the next band's line.
  auto lines = flat(1, 0, DB_FLOOR);
  lines[1].level = 40.0;
  const int head =
      find_noise(lines.data(), 256, load_critical_bands(1, 0), load_threshold_table(1, 0));
  const std::vector<int> noise = walk(lines, head);
  ASSERT_GE(noise.size(), 2u);
  EXPECT_EQ(noise[0], 2);
  EXPECT_EQ(noise[1], 3);  // band 1 took the 40 dB from line 2 and placed it on line 3
  EXPECT_EQ(lines[2].kind, KIND_NOISE);
  EXPECT_EQ(lines[2].level, DB_FLOOR);
  int at_40 = 0;
  for (int k : noise) at_40 += lines[k].level == 40.0;
  EXPECT_EQ(at_40, 1);
}

TEST(Model1Noise, LayerOnePositionsOutsideTheSpectrumAreClamped) {
  struct Case {
    int sampling_frequency, first, last, line;
  };
  // 44.1 kHz: the top band's high lines push the position past 255. 32 kHz: lines above 216
  // map to the dummy entry (Bark 0), far below the band number.
  const Case cases[] = {{0, 225, 231, 255}, {2, 220, 230, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sampling_frequency);
    auto lines = flat(1, c.sampling_frequency, DB_FLOOR);
    for (int j = c.first; j <= c.last; ++j) lines[j].level = 40.0;
    const CriticalBands& bands = load_critical_bands(1, c.sampling_frequency);
    const int head =
        find_noise(lines.data(), 256, bands, load_threshold_table(1, c.sampling_frequency));
    const std::vector<int> noise = walk(lines, head);
    ASSERT_EQ(static_cast<int>(noise.size()), bands.count - 1);
    EXPECT_EQ(noise.back(), c.line);
    EXPECT_NEAR(lines[c.line].level, 40.0 + 10.0 * std::log10(c.last - c.first + 1.0), 1e-9);
  }
}

// Tonal components at the given lines and levels, listed in that order.
MaskerLists tonal_list(std::vector<SpectrumLine>& lines, const std::vector<int>& at,
                       const std::vector<double>& level) {
  for (std::size_t i = 0; i < at.size(); ++i)
    lines[at[i]] = {level[i], KIND_TONAL, i + 1 < at.size() ? at[i + 1] : LIST_END,
                    lines[at[i]].entry};
  return MaskerLists{at.front(), LIST_END};
}

TEST(Model1Decimate, ThresholdInQuietAndCloseTonals) {
  const ThresholdTable& table = load_threshold_table(2, 0);
  auto lines = flat(2, 0, 0.0);
  auto bark = [&](int k) { return table.entries[lines[k].entry].bark; };
  auto quiet = [&](int k) { return table.entries[lines[k].entry].quiet; };
  // Line 10 is below its threshold in quiet; 300, 310 and 320 lie within 0.5 Bark; 450 does not.
  MaskerLists lists = tonal_list(lines, {10, 300, 310, 320, 450}, {0.0, 50, 50, 55, 70});
  ASSERT_LT(lines[10].level, quiet(10));
  ASSERT_LT(bark(320) - bark(300), 0.5);
  ASSERT_GE(bark(450) - bark(320), 0.5);
  lines[50] = {quiet(50), KIND_NOISE, 60, lines[50].entry};
  lines[60] = {quiet(60) - 0.01, KIND_NOISE, LIST_END, lines[60].entry};
  lists.noise = 50;
  decimate_maskers(lines.data(), lists, table);
  // 300 and 310 tie: the lower line stays; then 320 is stronger than 300.
  EXPECT_EQ(walk(lines, lists.tonal), (std::vector<int>{320, 450}));
  for (int k : {10, 300, 310, 60}) {
    EXPECT_EQ(lines[k].kind, KIND_NONE) << k;
    EXPECT_EQ(lines[k].level, DB_FLOOR) << k;
  }
  EXPECT_EQ(walk(lines, lists.noise), std::vector<int>{50});
}

TEST(Model1Decimate, SurvivorOfATieMeetsTheFollowingComponent) {
  const ThresholdTable& table = load_threshold_table(2, 0);
  auto lines = flat(2, 0, 0.0);
  MaskerLists lists = tonal_list(lines, {300, 310, 320}, {50, 50, 50});
  decimate_maskers(lines.data(), lists, table);
  EXPECT_EQ(walk(lines, lists.tonal), std::vector<int>{300});
}

TEST(Model1Decimate, LinesAboveTheTableAreTestedAgainstZeroDb) {
  // Layer II at 44.1 kHz: line 480 maps to the dummy entry (Bark 0, quiet 0 dB).
  const ThresholdTable& table = load_threshold_table(2, 0);
  auto lines = flat(2, 0, 0.0);
  MaskerLists lists = tonal_list(lines, {470, 490}, {0.0, -0.01});
  decimate_maskers(lines.data(), lists, table);
  EXPECT_EQ(walk(lines, lists.tonal), std::vector<int>{470});
}

}  // namespace
