#include "encoder/psycho1/model1_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "encoder/settings.h"

namespace encoder {
namespace {

constexpr int TABLE_COUNT = 2 * RATE_COUNT;

// Index of a (layer, rate index) pair: Layer I at the six rates, then Layer II.
constexpr int table_index(int layer, int rate) { return (layer == 1 ? 0 : RATE_COUNT) + rate; }

// The MPEG-1 boundaries are the standard's lists; those of the low rates are built.
constexpr CriticalBands MPEG1_BANDS[6] = {
    {25, {1,  2,  3,  5,  6,  8,  9,  11, 13,  15,  17,  20, 23,
          27, 32, 37, 45, 52, 62, 74, 88, 108, 132, 180, 232}},
    {26, {1,  2,  3,  4,  5,  6,  7,  9,  10, 12,  14,  16,  19,
          21, 25, 29, 35, 41, 50, 58, 68, 82, 100, 124, 164, 216}},
    {24, {1,  3,  5,  7,  9,  11, 13, 15,  18,  21,  24,  27,
          32, 37, 44, 52, 62, 74, 88, 104, 124, 148, 184, 240}},
    {27, {1,  2,  3,  5,  7,  10,  13,  16,  19,  22,  26,  30,  35, 40,
          46, 54, 64, 76, 90, 104, 124, 148, 176, 216, 264, 360, 464}},
    {27, {1,  2,  3,  5,  7,  9,   12,  14,  17,  20,  24,  27,  32, 37,
          42, 50, 58, 70, 82, 100, 116, 136, 164, 200, 248, 328, 432}},
    {25, {1,  3,  6,  10,  13,  17,  21,  25,  30,  35,  41,  47, 54,
          64, 74, 88, 104, 124, 148, 176, 208, 248, 296, 368, 480}},
};

// The entries' lines run in steps of 1, 2, 4 and 8 up to these limits (first lines 1, 50, 100,
// 200); a limit below the previous one leaves that step out.
struct LineRuns {
  int last_line[4];
  int fft_size;
  int rate_hz;  // rate the frequencies are computed for
};

// At the low rates the 48 kHz steps go on to the last line below rate / 2 (N/2 - 1 lines
// are all audible): 252 in Layer I, 504 in Layer II.
constexpr LineRuns LINE_RUNS[TABLE_COUNT] = {
    {{48, 96, 232, 0}, 512, 44100},    {{48, 96, 216, 0}, 512, 48000},
    {{48, 96, 216, 0}, 512, 48000},  // Layer I at 32 kHz reuses the 48 kHz entries
    {{48, 96, 252, 0}, 512, 22050},    {{48, 96, 252, 0}, 512, 24000},
    {{48, 96, 252, 0}, 512, 16000},    {{48, 96, 192, 464}, 1024, 44100},
    {{48, 96, 192, 432}, 1024, 48000}, {{48, 96, 192, 480}, 1024, 32000},
    {{48, 96, 192, 504}, 1024, 22050}, {{48, 96, 192, 504}, 1024, 24000},
    {{48, 96, 192, 504}, 1024, 16000},
};

double line_khz(const LineRuns& runs, int line) {
  return static_cast<double>(line) * runs.rate_hz / runs.fft_size / 1000.0;
}

double round_to(double value, double scale) { return std::round(value * scale) / scale; }

// z = 13 atan(0.76 F) + 3.5 atan((F / 7.5)^2), F in kHz, kept to three decimals.
double bark_of(double f_khz) {
  return round_to(13.0 * std::atan(0.76 * f_khz) + 3.5 * std::atan(std::pow(f_khz / 7.5, 2.0)),
                  1000.0);
}

// 3.64 F^-0.8 - 6.5 exp(-0.6 (F - 3.3)^2) + 0.001 F^4, capped at 68 dB, kept to two decimals.
double quiet_of(double f_khz) {
  const double db = 3.64 * std::pow(f_khz, -0.8) -
                    6.5 * std::exp(-0.6 * std::pow(f_khz - 3.3, 2.0)) +
                    0.001 * std::pow(f_khz, 4.0);
  return std::min(68.0, round_to(db, 100.0));
}

ThresholdTable build_threshold_table(int index) {
  const LineRuns& runs = LINE_RUNS[index];
  ThresholdTable table = {};
  int count = 1;
  const int first_line[4] = {1, 50, 100, 200};
  for (int run = 0; run < 4; ++run)
    for (int line = first_line[run]; line <= runs.last_line[run]; line += 1 << run) {
      const double f_khz = line_khz(runs, line);
      ThresholdEntry& entry = table.entries[count++];
      entry.line = line;
      entry.bark = bark_of(f_khz);
      entry.quiet = quiet_of(f_khz);
      entry.quiet_power = db_power(entry.quiet);
      entry.quiet_power_less_12 = db_power(entry.quiet - 12.0);
    }
  table.count = count;
  // The one stored value that is not the rounded formula value.
  if (index == table_index(2, 0)) table.entries[49].bark = 13.577;
  return table;
}

// Critical bands one Bark wide: band k starts at the first line from 1 on whose Bark value (the
// entries' three decimals) reaches k; the last boundary is the last entry's line, as in the
// standard's lists.
CriticalBands build_critical_bands(int index) {
  const LineRuns& runs = LINE_RUNS[index];
  const int last_line = runs.last_line[runs.fft_size == 512 ? 2 : 3];
  CriticalBands bands = {};
  for (int line = 1; line < last_line; ++line)
    if (bark_of(line_khz(runs, line)) >= bands.count) bands.bounds[bands.count++] = line;
  bands.bounds[bands.count++] = last_line;
  return bands;
}

// Each table is built on its first use only: a run needs one of them.
template <int INDEX>
const ThresholdTable& threshold_table() {
  static const ThresholdTable table = build_threshold_table(INDEX);
  return table;
}

template <int INDEX>
const CriticalBands& critical_bands() {
  static const CriticalBands bands = build_critical_bands(INDEX);
  return bands;
}

template <int... I>
constexpr auto threshold_tables(std::integer_sequence<int, I...>) {
  return std::array<const ThresholdTable& (*)(), sizeof...(I)>{threshold_table<I>...};
}

bool low_rate(int rate) { return rate >= LSF_RATE_INDEX; }

}  // namespace

const CriticalBands& load_critical_bands(int layer, int rate) {
  static constexpr const CriticalBands& (*LOW_RATE_BANDS[6])() = {
      critical_bands<table_index(1, 3)>, critical_bands<table_index(1, 4)>,
      critical_bands<table_index(1, 5)>, critical_bands<table_index(2, 3)>,
      critical_bands<table_index(2, 4)>, critical_bands<table_index(2, 5)>,
  };
  const int layer_offset = layer == 1 ? 0 : 3;
  if (low_rate(rate)) return LOW_RATE_BANDS[layer_offset + rate - LSF_RATE_INDEX]();
  return MPEG1_BANDS[layer_offset + rate];
}

const ThresholdTable& load_threshold_table(int layer, int rate) {
  static constexpr auto TABLES = threshold_tables(std::make_integer_sequence<int, TABLE_COUNT>());
  return TABLES[table_index(layer, rate)]();
}

void map_lines_to_entries(SpectrumLine* lines, const ThresholdTable& table) {
  for (int i = 1; i < table.count; ++i)
    for (int j = table.entries[i - 1].line; j <= table.entries[i].line; ++j) lines[j].entry = i;
}

}  // namespace encoder
