// Dequantization: sample codes, allocation and scale-factor indices become subband values
// (1.0 = full scale) for the synthesis filterbank.
#pragma once

#include <cstdint>

#include "decoder/frame_arrays.h"
#include "format/frame_header.h"

namespace decoder {

// By Layer II class 0..17: (x << CLASS_SHIFT) + CLASS_OFFSET = 2^15 x (s''' + D).
inline constexpr int CLASS_SHIFT[18] = {0, 14, 13, 13, 12, 12, 11, 10, 9,
                                        8, 7,  6,  5,  4,  3,  2,  1,  0};
inline constexpr int32_t CLASS_OFFSET[18] = {0,      -16384, -16384, -24576, -16384, -28672,
                                             -30720, -31744, -32256, -32512, -32640, -32704,
                                             -32736, -32752, -32760, -32764, -32766, -32767};

// What a Layer II integer of class k (1..17) is multiplied by: row k - 1, by scale-factor index
// 0..63 (63 gives 0).
using FactorRowsL2 = float[17][64];
const FactorRowsL2& factor_rows_l2();

// What a Layer I integer of allocation a (1..15) is multiplied by: row a, by scale-factor index
// 0..63 (63 gives 0).
using FactorRowsL1 = float[16][64];
const FactorRowsL1& factor_rows_l1();

// By Layer I allocation a: (code << (15 - a)) + L1_SAMPLE_OFFSET[a] = 2^15 x (s''' + 2^(1 - nb)),
// the left-aligned code of a + 1 bits.
inline constexpr int32_t L1_SAMPLE_OFFSET[16] = {0,      -16384, -24576, -28672, -30720, -31744,
                                                 -32256, -32512, -32640, -32704, -32736, -32752,
                                                 -32760, -32764, -32766, -32767};

// The three values x0, x1, x2 of a grouped code; x2 is not reduced, so an invalid triplet
// dequantizes as it stands.
struct Degrouped {
  uint8_t x[3];
};

// By code, for codes below 1024 (the widest grouped field has 10 bits): the tables of 3, 5 and
// 9 levels, in that order.
using DegroupTables = Degrouped[3][1024];
const DegroupTables& grouped_code_tables();

// One Layer I sample time. Reads row 0 of `sf_index` and `sample_codes`, writes row 0 of
// `subband_values` for every channel of `params` (channels, bound). `rate_divisor` 1 produces
// subbands 0..31; 2 (half rate) produces 0..15 and leaves 16..31 untouched. Allocation 0 or
// scale-factor index 63 gives 0.0; intensity-coded subbands (from bound) take channel 0's
// allocation and code with each channel's own scale factor.
void dequantize_l1(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                   const SampleCodes& sample_codes, SubbandValues& subband_values,
                   const format::CodingParams& params, int rate_divisor);

}  // namespace decoder
