// Model 1 maskers: tonal components, one noise component per critical band, and their thinning.
#pragma once

#include "encoder/psycho1/model1_tables.h"
#include "encoder/psycho1/model1_types.h"

namespace encoder {

// Marks the tonal components of a fresh spectrum (every line KIND_NONE, NOT_LISTED) and
// returns the head of their list, ascending. Local maxima are sought at k = 2..499 (Layer II)
// or 2..249 (Layer I); an accepted component absorbs lines k - 1 and k + 1 into its level and
// wipes its neighbours within the width (DB_FLOOR, KIND_NONE, NOT_LISTED).
int find_tonal_l2(SpectrumLine* lines);
int find_tonal_l1(SpectrumLine* lines);

// Sums the lines of each band that are neither tonal nor at DB_FLOOR into one noise component
// placed at the band's energy-weighted Bark position, and returns the head of their list (band
// order). line_count is N/2; positions outside 0 .. line_count - 1 are moved to the nearest end.
int find_noise(SpectrumLine* lines, int line_count, const CriticalBands& bands,
               const ThresholdTable& table);

// Removes components below their threshold in quiet from both lists, then of two tonal
// neighbours less than 0.5 Bark apart the weaker (the higher line on a tie).
void decimate_maskers(SpectrumLine* lines, MaskerLists& lists, const ThresholdTable& table);

}  // namespace encoder
