// Critical band boundaries, threshold tables and the line-to-entry map of model 1, one set per
// layer and rate.
#pragma once

#include "encoder/psycho1/model1_types.h"

namespace encoder {

// Band b covers lines bounds[b] .. bounds[b + 1] - 1, for b = 0 .. count - 2.
struct CriticalBands {
  int count;
  int bounds[MODEL1_MAX_BOUNDARIES];
};

// Entry 0 is a dummy with every field 0; entries 1 .. count - 1 have strictly ascending lines.
struct ThresholdTable {
  int count;
  ThresholdEntry entries[MODEL1_MAX_ENTRIES];
};

// The boundary list for layer 1 or 2 and rate index 0..5 (encoder/settings.h: 44.1, 48, 32,
// 22.05, 24, 16 kHz); at the low rates bands one Bark wide. Built once and kept; the reference
// stays valid until the process ends.
const CriticalBands& load_critical_bands(int layer, int rate);

// The threshold table for layer 1 or 2 and rate index 0..5, with bark (3 decimals) and quiet
// (2 decimals, at most 68 dB) generated from their formulas; masking is 0. Built once.
const ThresholdTable& load_threshold_table(int layer, int rate);

// Sets lines[j].entry = i for line_(i-1) <= j <= line_i, i = 1 .. count - 1 ascending, so a line
// maps to the first entry above it and the last entry's line to itself. Lines above the last
// entry are left as they are (0 in a zero-filled array: the dummy entry).
void map_lines_to_entries(SpectrumLine* lines, const ThresholdTable& table);

}  // namespace encoder
