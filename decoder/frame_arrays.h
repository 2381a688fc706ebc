// Shapes of the decoder's per-frame working arrays, indexed [channel][...] with channel 0 the
// left (or only) channel. The middle index is the Layer II scale-factor part (0..2) in
// ScaleFactorIndex and the sample position within a granule (0..2) in the sample arrays;
// Layer I uses row 0 only.
#pragma once

#include <cstdint>

#include "format/frame_header.h"

namespace decoder {

using format::Allocation;
using format::MAX_CHANNELS;
using format::Scfsi;
using format::SUBBANDS;

using ScaleFactorIndex = uint8_t[MAX_CHANNELS][3][SUBBANDS];
using SampleCodes = uint16_t[MAX_CHANNELS][3][SUBBANDS];
using SubbandValues = float[MAX_CHANNELS][3][SUBBANDS];

// Loop limits clamped to the arrays, whatever the derived values hold.
inline int clamp_subbands(int n) { return n < 0 ? 0 : n > SUBBANDS ? SUBBANDS : n; }

}  // namespace decoder
