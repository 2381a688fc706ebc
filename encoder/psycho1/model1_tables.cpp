#include "encoder/psycho1/model1_tables.h"

namespace encoder {

const CriticalBands& load_critical_bands(int, int) {
  static const CriticalBands none = {};
  return none;
}

const ThresholdTable& load_threshold_table(int, int) {
  static const ThresholdTable none = {};
  return none;
}

void map_lines_to_entries(SpectrumLine*, const ThresholdTable&) {}

}  // namespace encoder
