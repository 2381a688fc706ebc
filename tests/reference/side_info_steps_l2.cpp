/*
 * Reads Layer II side information field by field from one shared bit reader, so each read must
 * come in stream order. The allocation is needed first, because its nonzero entries decide which
 * scfsi and scale factor fields are read at all.
 */
#include "reference/side_info_steps_l2.h"

#include "format/alloc_tables.h"

namespace reference {
namespace {

int clamp_subbands(int n) { return n < 0 ? 0 : n > format::SUBBANDS ? format::SUBBANDS : n; }
int channel_count(const format::CodingParams& p) { return p.channels == 1 ? 1 : 2; }
uint8_t read_u8(decoder::BitReader& r, int n) {
  return static_cast<uint8_t>(decoder::read_bits(r, n));
}

}  // namespace

void read_allocation_l2(decoder::BitReader& r, decoder::Allocation& allocation,
                        const format::CodingParams& p) {
  const format::AllocBytes& table = p.alloc_bytes ? *p.alloc_bytes : format::alloc_bytes(0);
  const int limit = clamp_subbands(p.sblimit);
  // A single channel gets bound 0, so the second loop reads its whole allocation and allocation[1]
  // stays untouched.
  const int bound = channel_count(p) == 1 ? 0 : clamp_subbands(p.bound);
  for (int sb = 0; sb < bound; ++sb)
    for (int ch = 0; ch < 2; ++ch) allocation[ch][sb] = read_u8(r, table[sb][0]);
  for (int sb = bound; sb < limit; ++sb) {
    const uint8_t value = read_u8(r, table[sb][0]);
    allocation[0][sb] = value;
    if (channel_count(p) == 2) allocation[1][sb] = value;
  }
}

void read_scale_factors_l2(decoder::BitReader& r, decoder::Scfsi& scfsi,
                           const decoder::Allocation& allocation,
                           decoder::ScaleFactorIndex& sf_index, const format::CodingParams& p) {
  const int channels = channel_count(p);
  const int sblimit = clamp_subbands(p.sblimit);
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb] != 0) scfsi[ch][sb] = read_u8(r, format::SCFSI_LEN);
  // A separate pass, since the stream holds the scfsi of all subbands before the first scale
  // factor.
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      // No bits are spent here, and sf_index keeps its earlier values.
      if (allocation[ch][sb] == 0) continue;
      const format::ScfsiLayout& layout = format::SCFSI_LAYOUT[scfsi[ch][sb] & 3];
      for (int k = 0; k < layout.count; ++k)
        sf_index[ch][layout.sent_parts[k]][sb] = read_u8(r, format::SCALE_FACTOR_LEN);
      // Fills the unsent parts in place, so a source part must still hold its sent index when it
      // is copied.
      for (int part = 0; part < 3; ++part)
        sf_index[ch][part][sb] = sf_index[ch][layout.part_source[part]][sb];
    }
}

}  // namespace reference
