#include "encoder/psycho1/threshold.h"

#include <algorithm>
#include <cmath>

namespace encoder {
namespace {

// Individual masking function of a masker of level x at distance dz Bark (-3 <= dz < 8).
double masking_function(double dz, double x) {
  if (dz < -1.0) return 17.0 * (dz + 1.0) - (0.4 * x + 6.0);
  if (dz < 0.0) return (0.4 * x + 6.0) * dz;
  if (dz < 1.0) return -17.0 * dz;
  return -(dz - 1.0) * (17.0 - 0.15 * x) - 17.0;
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

void add_maskers(const SpectrumLine* lines, int head, const ThresholdTable& table, double bark,
                 Accumulator& masking, bool tonal) {
  for (int k = head; k != LIST_END; k = lines[k].next) {
    const double x = lines[k].level;
    const double z = table.entries[lines[k].entry].bark;
    const double dz = bark - z;
    if (dz < -3.0 || dz >= 8.0) continue;
    const double av = tonal ? -1.525 - 0.275 * z - 4.5 : -1.525 - 0.175 * z - 0.5;
    masking.add(x + av + masking_function(dz, x));
  }
}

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
  for (int i = 1; i < table.count; ++i) {
    ThresholdEntry& entry = table.entries[i];
    Accumulator masking{DB_FLOOR, floor_power};
    add_maskers(lines, lists.tonal, table, entry.bark, masking, true);
    add_maskers(lines, lists.noise, table, entry.bark, masking, false);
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
