// The tail of a DAB audio frame, both sides' one definition. In byte order up to the frame's last
// byte: audio data, stuffing zeros, the X-PAD field (its bytes in reverse order), the ScF-CRC
// bytes, the two F-PAD bytes. All positions here count back from `frame_end`, one past the
// frame's last byte.
#pragma once

#include <cstdint>

#include "format/frame_header.h"

namespace format {

inline constexpr int FPAD_BYTES = 2;
inline constexpr int MAX_SCF_CRC_GROUPS = 4;

// The ScF-CRC of one frame's scale factors, one CRC-8 per group of subbands: 0-3, 4-7, 8-15 and
// 16..sblimit-1. `groups` is 2 for the 8-subband allocation table (sblimit 8), else 4.
struct ScfCrc {
  uint8_t group[MAX_SCF_CRC_GROUPS] = {};
  int groups = 0;
};

// 2 when sblimit is 8 or less, else 4.
constexpr int scf_crc_groups(int sblimit) { return sblimit <= 8 ? 2 : MAX_SCF_CRC_GROUPS; }

// The group (0..3) of subband 0..31.
constexpr int scf_crc_group(int sb) { return sb < 4 ? 0 : sb < 8 ? 1 : sb < 16 ? 2 : 3; }

// CRC-8, G(x) = x^8 + x^4 + x^3 + x^2 + 1, fed the n_bits (1..8) low bits of `value` most
// significant first; preset 0 and no inversion are the caller's.
uint8_t crc8_update(uint8_t crc, uint32_t value, int n_bits);

// The ScF-CRC of a Layer II frame from its transmitted scale factors alone: the 3 most
// significant bits of each 6-bit scale factor, in stream order (subband, channel, the parts the
// scfsi sends), of every channel and subband below sblimit whose allocation is non-zero. The
// encoder's indices are ints, the decoder's bytes; only the low 6 bits count.
template <typename Index>
ScfCrc scf_crc(const Allocation& allocation, const Scfsi& scfsi,
               const Index (&sf_index)[MAX_CHANNELS][3][SUBBANDS], int channels, int sblimit) {
  ScfCrc crc;
  crc.groups = scf_crc_groups(sblimit);
  const int limit = sblimit < SUBBANDS ? sblimit : SUBBANDS;
  const int chans = channels == 1 ? 1 : 2;
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < chans; ++ch) {
      if (allocation[ch][sb] == 0) continue;
      const ScfsiLayout& layout = SCFSI_LAYOUT[scfsi[ch][sb] & 3];
      uint8_t& g = crc.group[scf_crc_group(sb)];
      for (int k = 0; k < layout.count; ++k)
        g = crc8_update(
            g, (static_cast<uint32_t>(sf_index[ch][layout.sent_parts[k]][sb]) & 63) >> 3, 3);
    }
  return crc;
}

// Bytes a frame's tail takes beside the stuffing: X-PAD, ScF-CRC and F-PAD.
constexpr int dab_tail_bytes(int xpad_bytes, int sblimit) {
  return xpad_bytes + scf_crc_groups(sblimit) + FPAD_BYTES;
}

// Group k's byte stands k + 1 bytes before the F-PAD.
void put_scf_crc(uint8_t* frame_end, const ScfCrc& crc);
ScfCrc get_scf_crc(const uint8_t* frame_end, int groups);

// F-PAD: type 00, the X-PAD indicator and the CI flag (the X-PAD begins with contents
// indicators); 0x00 0x00 without PAD.
enum class XPadKind { NONE = 0, SHORT = 1, VARIABLE = 2 };
struct FPad {
  XPadKind kind = XPadKind::NONE;
  bool ci_flag = false;
};
void put_fpad(uint8_t* frame_end, FPad fpad);
// An F-PAD of another type, or the reserved indicator 11, reads as no X-PAD.
FPad get_fpad(const uint8_t* frame_end);

// X-PAD byte i (0 first, logically) stands i + 1 bytes before the ScF-CRC bytes.
constexpr int xpad_offset_from_end(int i, int crc_groups) {
  return FPAD_BYTES + crc_groups + 1 + i;
}

}  // namespace format
