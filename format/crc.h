// CRC-16 of a protected frame (polynomial 0x8005, preset 0xFFFF, most significant bit first).
#pragma once

#include <cstdint>

#include "format/frame_header.h"

namespace format {

inline constexpr uint32_t CRC_PRESET = 0xFFFF;

// Feeds the n_bits (1..16) low bits of `value` into `crc`, most significant first; the register
// is cut to 16 bits afterwards.
void crc_update(uint32_t value, int n_bits, uint32_t& crc);

// Checksum over the last 16 header bits and the allocation fields (4 bits each, channel 1 only
// below bound).
uint32_t frame_crc_l1(const CodingParams& params, const Allocation& allocation);

// As Layer I with nbal-bit allocation fields below sblimit, then the 2-bit scfsi of every
// channel whose allocation is non-zero. Needs the table of `params` (alloc_bytes).
uint32_t frame_crc_l2(const CodingParams& params, const Allocation& allocation, const Scfsi& scfsi);

}  // namespace format
