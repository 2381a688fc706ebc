// Dequantization: sample codes, allocation and scale-factor indices become subband values
// (1.0 = full scale) for the synthesis filterbank.
#pragma once

#include <cstdint>

#include "decoder/frame_arrays.h"
#include "format/frame_header.h"

namespace decoder {

// One Layer I sample time. Reads row 0 of `sf_index` and `sample_codes`, writes row 0 of
// `subband_values` for every channel of `params` (channels, bound). `rate_divisor` 1 produces
// subbands 0..31; 2 (half rate) produces 0..15 and leaves 16..31 untouched. Allocation 0 or
// scale-factor index 63 gives 0.0; intensity-coded subbands (from bound) take channel 0's
// allocation and code with each channel's own scale factor.
void dequantize_l1(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                   const SampleCodes& sample_codes, SubbandValues& subband_values,
                   const format::CodingParams& params, int rate_divisor);

// One Layer II granule with scale-factor part `part` (0..2, granule / 4). Reads the class of
// each allocation from params.alloc_bytes, degroups grouped codes (row 0 of `sample_codes`),
// writes rows 0..2 of `subband_values`. Subbands from sblimit up to 32 (16 at half rate) are set
// to 0 in every channel; at half rate sblimit and bound count as at most 16. An allocation whose
// class byte is 0 (an index the table leaves unused) gives 0.0.
void dequantize_l2(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                   const SampleCodes& sample_codes, SubbandValues& subband_values,
                   const format::CodingParams& params, int part, int rate_divisor);

}  // namespace decoder
