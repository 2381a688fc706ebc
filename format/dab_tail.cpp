/*
 * Reads and writes the fixed bytes at the end of a frame by negative offsets from frame_end, and
 * steps the CRC-8 that scf_crc feeds.
 */
#include "format/dab_tail.h"

namespace format {
namespace {

constexpr uint8_t SCF_CRC_POLY = 0x1D;  // x^4 + x^3 + x^2 + 1, x^8 implied
constexpr int XPAD_INDICATOR_SHIFT = 4;
constexpr uint8_t CI_FLAG = 0x02;

}  // namespace

uint8_t crc8_update(uint8_t crc, uint32_t value, int n_bits) {
  for (int bit = n_bits - 1; bit >= 0; --bit) {
    // Working bit by bit lets 3-bit values be fed without padding: from register 0, the value 1
    // shifts twice without effect and its last bit leaves 0x1D.
    const bool carry = ((crc >> 7) & 1) != ((value >> bit) & 1);
    crc = static_cast<uint8_t>(crc << 1);
    if (carry) crc ^= SCF_CRC_POLY;
  }
  return crc;
}

void put_scf_crc(uint8_t* frame_end, const ScfCrc& crc) {
  for (int k = 0; k < crc.groups; ++k) frame_end[-FPAD_BYTES - 1 - k] = crc.group[k];
}

ScfCrc get_scf_crc(const uint8_t* frame_end, int groups) {
  ScfCrc crc;
  crc.groups = groups;
  for (int k = 0; k < groups; ++k) crc.group[k] = frame_end[-FPAD_BYTES - 1 - k];
  return crc;
}

void put_fpad(uint8_t* frame_end, FPad fpad) {
  frame_end[-2] = static_cast<uint8_t>(static_cast<int>(fpad.kind) << XPAD_INDICATOR_SHIFT);
  frame_end[-1] = fpad.ci_flag ? CI_FLAG : 0;
}

FPad get_fpad(const uint8_t* frame_end) {
  FPad fpad;
  const uint8_t first = frame_end[-2];
  const int indicator = (first >> XPAD_INDICATOR_SHIFT) & 3;
  // Returning the default fpad leaves kind NONE, so an indicator of 3 is never cast to XPadKind.
  if ((first >> 6) != 0 || indicator == 3) return fpad;
  fpad.kind = static_cast<XPadKind>(indicator);
  fpad.ci_flag = fpad.kind != XPadKind::NONE && (frame_end[-1] & CI_FLAG) != 0;
  return fpad;
}

}  // namespace format
