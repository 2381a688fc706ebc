// The frame's fields after header and CRC word: allocation, scfsi, scale factors, samples.
#pragma once

#include "encoder/bit_writer.h"
#include "encoder/frame_arrays.h"
#include "format/frame_header.h"

namespace encoder {

// Allocation fields: 4 bits (Layer I) or nbal bits (Layer II) per subband and channel, one
// shared field per subband from bound up.
void write_allocation_l1(const Allocation& allocation, const format::CodingParams& params,
                         BitWriter& writer);
void write_allocation_l2(const Allocation& allocation, const format::CodingParams& params,
                         BitWriter& writer);

// Layer I: a 6-bit scale factor per channel with non-zero allocation (both channels also in
// the joint-stereo region).
void write_scale_factors_l1(const SfIndex& sf_index, const Allocation& allocation,
                            const format::CodingParams& params, BitWriter& writer);
// Layer II: the 2-bit scfsi pass, then 1 to 3 six-bit scale factors by scfsi.
void write_scale_factors_l2(const Allocation& allocation, const Scfsi& scfsi,
                            const SfIndex& sf_index, const format::CodingParams& params,
                            BitWriter& writer);

// Sample codes: Layer I allocation + 1 bits per code; Layer II per granule of three, grouped
// into one code for the 3-, 5- and 9-level classes. Shared once from bound up.
void write_samples_l1(const Quantized& quantized, const Allocation& allocation,
                      const format::CodingParams& params, BitWriter& writer);
void write_samples_l2(const Quantized& quantized, const Allocation& allocation,
                      const format::CodingParams& params, BitWriter& writer);

}  // namespace encoder
