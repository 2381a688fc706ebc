// Layer I sample times read and dequantized in one pass. Once a frame's allocation and scale
// factors are known, a plan fixes for every coded subband its field width and factors, so that
// each sample time goes from the stream straight to subband values: the same fields in the same
// order, and the same values, as reading its codes and then dequantizing them.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"
#include "decoder/frame_arrays.h"
#include "format/frame_header.h"

namespace decoder {

// The code of one subband in one sample time and where its value goes.
struct PlannedSampleL1 {
  int bits;        // allocation + 1, 2..16
  uint32_t mask;   // 2^bits - 1
  int shift;       // 15 - allocation
  int32_t offset;  // L1_SAMPLE_OFFSET of the allocation
  int targets;     // 0 (read, not produced: half rate from subband 16), 1, or 2 (intensity)
  int at[2];       // the value in row 0 of the flattened SubbandValues, by target
  double factor[2];
};

// In stream order.
struct SamplePlanL1 {
  PlannedSampleL1 codes[2 * SUBBANDS];
  int count = 0;
  int bits = 0;  // the fields of one sample time
};

// Plans the frame of `params` (Layer I) for `rate_divisor` 1 (subbands 0..31 produced) or 2
// (0..15). Subbands without codes get no entry: their values are 0 for the whole frame, which
// is the caller's to set.
void plan_samples_l1(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                     const format::CodingParams& params, int rate_divisor, SamplePlanL1& plan);

// Reads one sample time and writes the values of the planned subbands into row 0 of `values`.
void read_samples_l1(BitReader& reader, const SamplePlanL1& plan, SubbandValues& values);

}  // namespace decoder
