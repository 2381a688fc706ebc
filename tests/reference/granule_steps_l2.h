// One Layer II granule in two plain steps, its sample codes read and then dequantized: what the
// decoder's one-pass granule plan (decoder/granule_l2.h) is checked against.
#pragma once

#include "decoder/bit_reader.h"
#include "decoder/frame_arrays.h"
#include "format/frame_header.h"

namespace reference {

using decoder::Allocation;
using decoder::SampleCodes;

// Per coded subband and channel, one grouped code into sample_codes[ch][0][sb] (3, 5 or 9
// levels) or three codes into rows 0, 1, 2; from bound on, one set into channel 0's positions
// only.
void read_sample_codes_l2(decoder::BitReader& reader, SampleCodes& sample_codes,
                          const Allocation& allocation, const format::CodingParams& params);

// Scale-factor part `part` (0..2, granule / 4). Reads the class of each allocation from
// params.alloc_bytes, degroups grouped codes (row 0 of `sample_codes`), writes rows 0..2 of
// `subband_values`. Subbands from sblimit up to 32 (16 at half rate) are set to 0 in every
// channel; at half rate sblimit and bound count as at most 16. An allocation whose class byte
// is 0 (an index the table leaves unused) gives 0.0.
void dequantize_l2(const Allocation& allocation, const decoder::ScaleFactorIndex& sf_index,
                   const SampleCodes& sample_codes, decoder::SubbandValues& subband_values,
                   const format::CodingParams& params, int part, int rate_divisor);

}  // namespace reference
