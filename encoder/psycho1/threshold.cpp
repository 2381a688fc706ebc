#include "encoder/psycho1/threshold.h"

#include <algorithm>
#include <cmath>

namespace encoder {
namespace {

// One masker as every threshold entry sees it: its Bark value z and the parts of its term that
// do not depend on the entry, each the same expression the term would evaluate.
struct Masker {
  double z;
  double level_and_index;  // x + av
  double rising;           // 0.4 x + 6
  double falling;          // 17 - 0.15 x
};

// Appends the maskers of the list at `head`, in list order.
int collect_maskers(const SpectrumLine* lines, int head, const ThresholdTable& table, bool tonal,
                    Masker* out, int count) {
  for (int k = head; k != LIST_END; k = lines[k].next) {
    const double x = lines[k].level;
    const double z = table.entries[lines[k].entry].bark;
    const double av = tonal ? -1.525 - 0.275 * z - 4.5 : -1.525 - 0.175 * z - 0.5;
    out[count++] = {z, x + av, 0.4 * x + 6.0, 17.0 - 0.15 * x};
  }
  return count;
}

// Individual masking function of a masker at distance dz Bark (-3 <= dz < 8).
double masking_function(double dz, const Masker& m) {
  if (dz < -1.0) return 17.0 * (dz + 1.0) - m.rising;
  if (dz < 0.0) return m.rising * dz;
  if (dz < 1.0) return -17.0 * dz;
  return -(dz - 1.0) * m.falling - 17.0;
}

// A masking threshold being accumulated in dB, with its power 10^(level/10): a db_sum that
// leaves the level where it was needs no new power.
struct Accumulator {
  double level;
  double power;
  void add(double db) {
    const double sum = power_db(power + db_power(db));
    if (sum != level) {
      level = sum;
      power = db_power(level);
    }
  }
};

void minimum_threshold(const ThresholdTable& table, int subbands, int lines_per_subband,
                       double* min_threshold) {
  const int count = table.count;
  int i = 1;
  for (int sb = 0; sb < subbands; ++sb) {
    if (i < count - 1) {
      double m = table.entries[i].masking;
      while (i < count && table.entries[i].line / lines_per_subband == sb) {
        m = std::min(m, table.entries[i].masking);
        ++i;
      }
      min_threshold[sb] = m;
    } else {
      min_threshold[sb] = table.entries[count - 1].quiet;
    }
  }
}

void compute_smr(const double* subband_level, const double* scale_max, const double* min_threshold,
                 int subbands, double* smr) {
  for (int sb = 0; sb < subbands; ++sb)
    smr[sb] = std::max(subband_level[sb], 20.0 * std::log10(scale_max[sb] * 32768.0) - 10.0) -
              min_threshold[sb];
}

}  // namespace

void global_threshold(const SpectrumLine* lines, const MaskerLists& lists, ThresholdTable& table,
                      int bitrate_kbps_per_channel) {
  static const double floor_power = db_power(DB_FLOOR);
  // Every line is on at most one list.
  Masker maskers[MODEL1_MAX_LINES];
  int count = collect_maskers(lines, lists.tonal, table, true, maskers, 0);
  count = collect_maskers(lines, lists.noise, table, false, maskers, count);
  // The maskers in runs of ascending z. Within a run the distance dz = bark - z falls along the
  // run, so the maskers within -3 <= dz < 8 of an entry are a window of it, and for entries of
  // ascending bark the window only moves on: each run is walked once per channel, in list order,
  // instead of testing every masker at every entry.
  struct Run {
    int begin, end;  // the run
    int lo, hi;      // its window for the current entry
  };
  Run runs[MODEL1_MAX_LINES];
  int run_count = 0;
  for (int m = 0; m < count;) {
    int end = m + 1;
    while (end < count && maskers[end].z >= maskers[end - 1].z) ++end;
    runs[run_count++] = {m, end, m, m};
    m = end;
  }
  double previous_bark = 0.0;
  for (int i = 1; i < table.count; ++i) {
    ThresholdEntry& entry = table.entries[i];
    const double bark = entry.bark;
    Accumulator masking{DB_FLOOR, floor_power};
    for (int r = 0; r < run_count; ++r) {
      Run& run = runs[r];
      if (bark < previous_bark) run.lo = run.hi = run.begin;  // a table out of order: start over
      while (run.lo < run.end && !(bark - maskers[run.lo].z < 8.0)) ++run.lo;
      if (run.hi < run.lo) run.hi = run.lo;
      while (run.hi < run.end && !(bark - maskers[run.hi].z < -3.0)) ++run.hi;
      for (int m = run.lo; m < run.hi; ++m) {
        const double dz = bark - maskers[m].z;
        masking.add(maskers[m].level_and_index + masking_function(dz, maskers[m]));
      }
    }
    previous_bark = bark;
    const double quiet =
        bitrate_kbps_per_channel > 95 ? entry.quiet_power_less_12 : entry.quiet_power;
    entry.masking = power_db(quiet + masking.power);
  }
}

void minimum_threshold_l2(const ThresholdTable& table, int sblimit, double* min_threshold) {
  minimum_threshold(table, sblimit, 16, min_threshold);
}
void minimum_threshold_l1(const ThresholdTable& table, double* min_threshold) {
  minimum_threshold(table, 32, 8, min_threshold);
}

void compute_smr_l2(const double* subband_level, const double* scale_max,
                    const double* min_threshold, int sblimit, double* smr) {
  compute_smr(subband_level, scale_max, min_threshold, sblimit, smr);
}
void compute_smr_l1(const double* subband_level, const double* scale_max,
                    const double* min_threshold, double* smr) {
  compute_smr(subband_level, scale_max, min_threshold, 32, smr);
}

}  // namespace encoder
