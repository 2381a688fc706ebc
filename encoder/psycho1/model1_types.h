// Records and constants shared by the steps of psychoacoustic model 1.
#pragma once

namespace encoder {

inline constexpr int KIND_NONE = 0;
inline constexpr int KIND_NOISE = 10;
inline constexpr int KIND_TONAL = 20;
inline constexpr int LIST_END = -1;         // end of a masker list
inline constexpr int NOT_LISTED = -100;     // the line is on no list
inline constexpr double DB_FLOOR = -200.0;  // no energy; start of every dB accumulation

inline constexpr int MODEL1_MAX_LINES = 512;    // N/2 of the Layer II FFT
inline constexpr int MODEL1_MAX_ENTRIES = 133;  // largest threshold table (Layer II, 32 kHz)
inline constexpr int MODEL1_MAX_BOUNDARIES = 27;

// One FFT line. For a tonal or noise component `level` is the component's level; `next`
// threads the masker lists; `entry` is the threshold entry standing for this line.
struct SpectrumLine {
  double level;
  int kind;
  int next;
  int entry;
};

// A subsampled frequency at which the masking threshold is evaluated; `masking` is rewritten
// for every channel of every frame.
struct ThresholdEntry {
  int line;
  double bark;     // critical band rate z
  double quiet;    // threshold in quiet, dB
  double masking;  // global masking threshold, dB
};

// Heads of the two masker lists of one channel's analysis (LIST_END when empty).
struct MaskerLists {
  int tonal = LIST_END;
  int noise = LIST_END;
};

// The level in dB of two incoherent powers given in dB: 10 log10(10^(a/10) + 10^(b/10)).
double db_sum(double a, double b);

}  // namespace encoder
