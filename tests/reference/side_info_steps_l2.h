// The Layer II allocation and scale factors read one field at a time: what the decoder's
// readers of several fields at once (decoder/frame_parser.h) are checked against.
#pragma once

#include "decoder/bit_reader.h"
#include "decoder/frame_arrays.h"
#include "format/frame_header.h"

namespace reference {

// nbal bits per subband and channel below bound (rows from sblimit on have nbal 0), then one
// shared field up to sblimit.
void read_allocation_l2(decoder::BitReader& reader, decoder::Allocation& allocation,
                        const format::CodingParams& params);

// The scfsi of every coded channel and subband, then its one to three scale factors.
void read_scale_factors_l2(decoder::BitReader& reader, decoder::Scfsi& scfsi,
                           const decoder::Allocation& allocation,
                           decoder::ScaleFactorIndex& sf_index, const format::CodingParams& params);

}  // namespace reference
