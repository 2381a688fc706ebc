// Shapes of the decoder's per-frame working arrays, indexed [channel][...] with channel 0 the
// left (or only) channel. The middle index is the Layer II scale-factor part (0..2) in
// ScaleFactorIndex and the sample position within a granule (0..2) in the sample arrays;
// Layer I uses row 0 only.
#pragma once

#include <cstdint>

namespace decoder {

using Allocation = uint8_t[2][32];
using Scfsi = uint8_t[2][32];
using ScaleFactorIndex = uint8_t[2][3][32];
using SampleCodes = uint16_t[2][3][32];
using SubbandValues = float[2][3][32];
using PcmBlock = int16_t[2][3][32];

}  // namespace decoder
