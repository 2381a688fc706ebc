// Layer II granules read and dequantized in one pass. Once a frame's allocation and scale factors
// are known, a plan fixes for every coded subband its field width, grouping and factors, so
// that each granule goes from the stream straight to subband values: the same fields in the
// same order, and the same values, as reading its codes and then dequantizing them.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"
#include "decoder/dequantize.h"
#include "decoder/frame_arrays.h"
#include "format/frame_header.h"

namespace decoder {

// The integers 2^15 x (s''' + D) of a grouped code's three samples, exact in float.
struct GroupedIntegers {
  float y[3];
};

// The codes of one subband in one granule and where their values go.
struct PlannedCodes {
  const GroupedIntegers* grouped;  // by grouped code, of its class; nullptr: three codes
  int bits;                        // of one code, 1..16
  uint32_t mask;                   // 2^bits - 1
  int entry_bits;                  // of all its codes
  int at_bit;                      // where its codes start, counted from the granule's start
  int shift;                       // CLASS_SHIFT and CLASS_OFFSET of the class
  int32_t offset;
  int at[2];            // the value of sample 0 in the flattened SubbandValues, by target
  double factor[2][3];  // by target and scale-factor part
};

// In stream order: first the subbands of one channel each (one target), then those where both
// channels share channel 0's codes (intensity, two targets: channel 0 and channel 1).
struct GranulePlanL2 {
  PlannedCodes codes[2 * SUBBANDS];
  int single = 0;  // entries with one target
  int count = 0;   // all entries
  int bits = 0;    // the fields of one granule
};

// Plans the frame of `params` (Layer II). Subbands without codes get no entry: their values
// are 0 for the whole frame, which is the caller's to set. Values of subbands from 16 on are
// produced at half rate too; half-rate synthesis does not read them.
void plan_granules_l2(const Allocation& allocation, const ScaleFactorIndex& sf_index,
                      const format::CodingParams& params, GranulePlanL2& plan);

// Reads one granule and writes the values of the planned subbands, scale-factor part `part`
// (0..2, granule / 4), into rows 0..2 of `values`.
void read_granule_l2(BitReader& reader, const GranulePlanL2& plan, int part, SubbandValues& values);

}  // namespace decoder
