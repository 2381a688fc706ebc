// Layer II scale factor selection: which of a subband's three scale factors are transmitted.
#pragma once

#include "encoder/frame_arrays.h"
#include "format/frame_header.h"

namespace encoder {

// Transmission pattern by the classes of d1 = sf[0] - sf[1] and d2 = sf[1] - sf[2]: the three
// hex digits name the scale factor used for parts 0, 1, 2 (1..3 = that part's, 4 = the largest).
inline constexpr int SCFSI_PATTERNS[5][5] = {{0x123, 0x122, 0x122, 0x133, 0x123},
                                             {0x113, 0x111, 0x111, 0x444, 0x113},
                                             {0x111, 0x111, 0x111, 0x333, 0x113},
                                             {0x222, 0x222, 0x222, 0x333, 0x123},
                                             {0x123, 0x122, 0x122, 0x133, 0x123}};

// Class 0..4 of an index difference: <= -3, -2..-1, 0, 1..2, >= 3.
int scfsi_class(int d);

// For ch < channels and sb < sblimit: writes scfsi[ch][sb] (0..3) and makes the parts that share
// a scale factor carry the same (the largest, i.e. smallest) index in sf_index. Entries from
// sblimit up are left alone.
void select_scfsi(SfIndex& sf_index, Scfsi& scfsi, const format::CodingParams& params);

}  // namespace encoder
