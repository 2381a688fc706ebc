// Reading one frame after its syncword: header, CRC word, allocation, scfsi, scale factors and
// the sample codes of one Layer I sample time (Layer II granules: decoder/granule_l2.h). The parser
// trusts the stream's values but indexes nothing with them beyond its tables: every field width
// comes from a fixed table row and every array index is bounded by 32 subbands and 2 channels.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"
#include "decoder/frame_arrays.h"
#include "format/frame_header.h"

namespace decoder {

// The most bits a frame's fields can take after the syncword: header, CRC word, then Layer II's
// widest allocation (4 bits), scfsi, three scale factors and three 16-bit codes per subband and
// channel in every granule; Layer I takes fewer.
inline constexpr int MAX_FRAME_BITS = 20 + 16 + 2 * 32 * (4 + 2 + 3 * 6) + 12 * 2 * 32 * 3 * 16;

// Reads the 20 header bits after the syncword into *params.frame_header (layer = 4 - code, so
// 3 or 4 for the codes 01 and 00; has_crc = inverse of the protection bit) and derives channels,
// sblimit, bound and, for Layer II, the allocation table. No field is checked.
void read_frame_header(BitReader& reader, format::CodingParams& params);

// The 16-bit CRC word that follows the header of a protected frame.
uint32_t read_crc_word(BitReader& reader);

// Layer I: 4 bits per subband and channel below bound, one shared 4-bit value (stored for both
// channels) from bound to 31.
void read_allocation_l1(BitReader& reader, Allocation& allocation,
                        const format::CodingParams& params);

// Layer I: 6 bits into sf_index[ch][0][sb] for every channel whose allocation is non-zero.
void read_scale_factors_l1(BitReader& reader, const Allocation& allocation,
                           ScaleFactorIndex& sf_index, const format::CodingParams& params);

// Layer I, one sample time: allocation + 1 bits per coded subband into sample_codes[ch][0][sb];
// from bound on, one code into channel 0's position only.
void read_sample_codes_l1(BitReader& reader, SampleCodes& sample_codes,
                          const Allocation& allocation, const format::CodingParams& params);

// Layer II: nbal bits of the frame's table per subband and channel below bound (bound may exceed
// sblimit; those rows have nbal 0), one shared value from bound to sblimit - 1.
void read_allocation_l2(BitReader& reader, Allocation& allocation,
                        const format::CodingParams& params);

// Layer II: the 2-bit scfsi of every coded channel and subband.
void read_scfsi_l2(BitReader& reader, Scfsi& scfsi, const Allocation& allocation,
                   const format::CodingParams& params);

// Layer II: the 2-bit scfsi of every coded channel and subband, then 1 to 3 six-bit scale
// factors each, spread over parts 0..2 by the scfsi.
void read_scale_factors_l2(BitReader& reader, Scfsi& scfsi, const Allocation& allocation,
                           ScaleFactorIndex& sf_index, const format::CodingParams& params);

}  // namespace decoder
