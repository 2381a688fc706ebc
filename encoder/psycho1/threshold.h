// Model 1 global masking threshold, its minimum per subband and the signal-to-mask ratio.
#pragma once

#include "encoder/psycho1/model1_tables.h"
#include "encoder/psycho1/model1_types.h"

namespace encoder {

// Writes masking of entries 1 .. count - 1: the dB sum of every listed component's individual
// threshold (tonal list first) and the threshold in quiet, lowered by 12 dB when
// bitrate_kbps_per_channel is 96 or more. With no component it is db_sum(quiet, DB_FLOOR).
void global_threshold(const SpectrumLine* lines, const MaskerLists& lists, ThresholdTable& table,
                      int bitrate_kbps_per_channel);

// min_threshold[sb] for sb = 0 .. sblimit - 1 (Layer II, entries grouped by line / 16) or
// 0..31 (Layer I, by line / 8): the smallest masking of the subband's entries; a subband without
// entries takes the next entry's masking; once the entries are used up, the last entry's quiet.
void minimum_threshold_l2(const ThresholdTable& table, int sblimit, double* min_threshold);
void minimum_threshold_l1(const ThresholdTable& table, double* min_threshold);

// smr[sb] = max(subband_level[sb], 20 log10(scale_max[sb] * 32768) - 10) - min_threshold[sb],
// for sb = 0 .. sblimit - 1 (Layer II) or 0..31 (Layer I).
void compute_smr_l2(const double* subband_level, const double* scale_max,
                    const double* min_threshold, int sblimit, double* smr);
void compute_smr_l1(const double* subband_level, const double* scale_max,
                    const double* min_threshold, double* smr);

}  // namespace encoder
