/*
 * Computes the frame checksum over header fields, allocations and, for Layer II, the scale factor
 * selection. The fields are fed one after another into a running value, so their order and widths
 * must match the bitstream.
 */
#include "format/crc.h"

#include "format/alloc_tables.h"

namespace format {
namespace {

void header_bits(const FrameHeader& h, uint32_t& crc) {
  crc_update(h.bitrate_index, BITRATE_INDEX_LEN, crc);
  crc_update(h.sampling_frequency, SAMPLING_FREQUENCY_LEN, crc);
  crc_update(h.padding_bit, PADDING_LEN, crc);
  crc_update(h.private_bit, PRIVATE_LEN, crc);
  crc_update(h.mode, MODE_LEN, crc);
  crc_update(h.mode_extension, MODE_EXTENSION_LEN, crc);
  crc_update(h.copyright, COPYRIGHT_LEN, crc);
  crc_update(h.original, ORIGINAL_LEN, crc);
  crc_update(h.emphasis, EMPHASIS_LEN, crc);
}

// Channel 1's field is present only below bound (and in a two-channel stream).
bool has_second(const CodingParams& p, int sb) { return p.channels == 2 && sb < p.bound; }

}  // namespace

void crc_update(uint32_t value, int n_bits, uint32_t& crc) {
  for (int bit = n_bits - 1; bit >= 0; --bit) {
    // The bit shifted out is compared with the next message bit, highest first. From 0xFFFF, a 0
    // bit gives 0x1FFFE ^ 0x8005, masked to 0x7FFB, and a 1 bit gives 0xFFFE. Bits above 15 may
    // pile up until the final mask, as only bit 15 is read.
    const uint32_t carry = (crc >> 15) & 1;
    crc <<= 1;
    if (((value >> bit) & 1) != carry) crc ^= 0x8005;
  }
  crc &= 0xFFFF;
}

uint32_t frame_crc_l1(const CodingParams& p, const Allocation& allocation) {
  uint32_t crc = CRC_PRESET;
  header_bits(*p.frame_header, crc);
  for (int sb = 0; sb < SUBBANDS; ++sb) {
    crc_update(allocation[0][sb], ALLOC_LEN_L1, crc);
    if (has_second(p, sb)) crc_update(allocation[1][sb], ALLOC_LEN_L1, crc);
  }
  return crc;
}

uint32_t frame_crc_l2(const CodingParams& p, const Allocation& allocation, const Scfsi& scfsi) {
  uint32_t crc = CRC_PRESET;
  header_bits(*p.frame_header, crc);
  const AllocBytes& table = *p.alloc_bytes;
  const int sblimit = p.sblimit < SUBBANDS ? p.sblimit : SUBBANDS;
  for (int sb = 0; sb < sblimit; ++sb) {
    const int nbal = table[sb][0];
    if (nbal == 0) continue;
    crc_update(allocation[0][sb], nbal, crc);
    if (has_second(p, sb)) crc_update(allocation[1][sb], nbal, crc);
  }
  // Selection follows all the allocations, hence a second loop. It runs for both channels even
  // from bound up, so allocation[1][sb] must be filled there too, although its own bits are not
  // fed in.
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < p.channels; ++ch)
      if (allocation[ch][sb] != 0) crc_update(scfsi[ch][sb], SCFSI_LEN, crc);
  return crc;
}

}  // namespace format
