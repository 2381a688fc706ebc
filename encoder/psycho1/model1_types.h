// Records and constants shared by the steps of psychoacoustic model 1.
#pragma once

#include <cmath>
#include <limits>

namespace encoder {

inline constexpr int KIND_NONE = 0;
inline constexpr int KIND_NOISE = 10;
inline constexpr int KIND_TONAL = 20;
inline constexpr int LIST_END = -1;         // end of a masker list
inline constexpr int NOT_LISTED = -100;     // the line is on no list
inline constexpr double DB_FLOOR = -200.0;  // no energy; start of every dB accumulation

inline constexpr int MODEL1_MAX_LINES = 512;    // N/2 of the Layer II FFT
inline constexpr int MODEL1_MAX_ENTRIES = 136;  // largest threshold table (Layer II, low rates)
inline constexpr int MODEL1_MAX_BOUNDARIES = 27;

// One FFT line. For a tonal or noise component `level` is the component's level; `next`
// threads the masker lists; `entry` is the threshold entry standing for this line.
struct SpectrumLine {
  double level;
  int kind;
  int next;
  int entry;
  // 10^(level/10) as the spectrum step computed it, valid while level is still power_level.
  double power_level = std::numeric_limits<double>::quiet_NaN();
  double power = 0.0;
};

// A subsampled frequency at which the masking threshold is evaluated; `masking` is rewritten
// for every channel of every frame.
struct ThresholdEntry {
  int line;
  double bark;     // critical band rate z
  double quiet;    // threshold in quiet, dB
  double masking;  // global masking threshold, dB
  // 10^(quiet/10) and 10^((quiet - 12)/10), the powers the threshold adds for every frame.
  double quiet_power = 0.0;
  double quiet_power_less_12 = 0.0;
};

// Heads of the two masker lists of one channel's analysis (LIST_END when empty).
struct MaskerLists {
  int tonal = LIST_END;
  int noise = LIST_END;
};

// The two halves of the level of two incoherent powers given in dB, 10 log10(10^(a/10) +
// 10^(b/10)), for callers that already hold one of the powers: the same calls on the same
// doubles give the same values.
inline double db_power(double level) { return std::pow(10.0, level / 10.0); }
inline double power_db(double power) { return 10.0 * std::log10(power); }

// 10^(level/10) of a line, from the spectrum step while the line keeps that level.
inline double line_power(const SpectrumLine& line) {
  return line.level == line.power_level ? line.power : db_power(line.level);
}

}  // namespace encoder
