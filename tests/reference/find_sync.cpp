/*
 * Searches a bit reader for a syncword through a 12-bit window.
 */
#include "reference/find_sync.h"

#include "format/frame_header.h"

namespace reference {

int find_sync(decoder::BitReader& r) {
  const int misalign = static_cast<int>(r.bits_read % 8);
  if (misalign != 0) decoder::read_bits(r, 8 - misalign);
  uint32_t word = decoder::read_bits(r, format::SYNC_LEN);
  while (word != format::SYNCWORD) {
    if (r.at_end) return 0;
    // Keeps the window's last 4 bits: bytes 00 FF F0 give 0x00F, then 0xFFF.
    word = ((word << 8) | decoder::read_bits(r, 8)) & format::SYNCWORD;
  }
  return r.at_end ? 0 : 1;
}

}  // namespace reference
