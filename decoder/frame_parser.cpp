#include "decoder/frame_parser.h"

#include "decoder/bit_window.h"
#include "format/alloc_tables.h"

namespace decoder {
namespace {

using format::CodingParams;

// A channels value other than 1 counts as stereo, so loops over channels never pass index 1.
int channel_count(const CodingParams& p) { return p.channels == 1 ? 1 : 2; }

uint8_t read_u8(BitReader& r, int n_bits) { return static_cast<uint8_t>(read_bits(r, n_bits)); }

// Per-channel fields below bound, then one shared field (stored for both channels) up to
// limit. In Layer II bound may pass sblimit; those table rows have width 0, so allocation 0.
template <typename Width>
void read_allocation(BitReader& r, Allocation& allocation, const CodingParams& p, int limit,
                     Width width) {
  limit = clamp_subbands(limit);
  // Mono gets bound 0, so its single field per subband is read by the shared loop and channel 1
  // stays as it was.
  const int bound = channel_count(p) == 1 ? 0 : clamp_subbands(p.bound);
  for (int sb = 0; sb < bound; ++sb) {
    allocation[0][sb] = read_u8(r, width(sb));
    allocation[1][sb] = read_u8(r, width(sb));
  }
  for (int sb = bound; sb < limit; ++sb) {
    const uint8_t value = read_u8(r, width(sb));
    allocation[0][sb] = value;
    if (channel_count(p) == 2) allocation[1][sb] = value;
  }
}

const format::AllocBytes& table_of(const CodingParams& p) {
  return p.alloc_bytes ? *p.alloc_bytes : format::alloc_bytes(0);
}

}  // namespace

void read_frame_header(BitReader& r, CodingParams& p) {
  format::FrameHeader& h = *p.frame_header;
  h.id = static_cast<int32_t>(read_bits(r, format::ID_LEN));
  h.layer = 4 - static_cast<int32_t>(read_bits(r, format::LAYER_LEN));
  h.has_crc = read_bits(r, format::PROTECTION_LEN) == 0 ? 1 : 0;
  h.bitrate_index = static_cast<int32_t>(read_bits(r, format::BITRATE_INDEX_LEN));
  h.sampling_frequency = static_cast<int32_t>(read_bits(r, format::SAMPLING_FREQUENCY_LEN));
  h.padding_bit = static_cast<int32_t>(read_bits(r, format::PADDING_LEN));
  h.private_bit = static_cast<int32_t>(read_bits(r, format::PRIVATE_LEN));
  h.mode = static_cast<int32_t>(read_bits(r, format::MODE_LEN));
  h.mode_extension = static_cast<int32_t>(read_bits(r, format::MODE_EXTENSION_LEN));
  h.copyright = static_cast<int32_t>(read_bits(r, format::COPYRIGHT_LEN));
  h.original = static_cast<int32_t>(read_bits(r, format::ORIGINAL_LEN));
  h.emphasis = static_cast<int32_t>(read_bits(r, format::EMPHASIS_LEN));
  // Cleared before the derivation so that a table set for an earlier frame cannot linger; table_of
  // falls back to table 0 on null.
  p.alloc_table = nullptr;
  p.alloc_bytes = nullptr;
  format::derive_frame_params(p);
}

uint32_t read_crc_word(BitReader& r) { return read_bits(r, format::CRC_LEN); }

void read_allocation_l1(BitReader& r, Allocation& allocation, const CodingParams& p) {
  read_allocation(r, allocation, p, SUBBANDS, [](int) { return format::ALLOC_LEN_L1; });
}

void read_scale_factors_l1(BitReader& r, const Allocation& allocation, ScaleFactorIndex& sf_index,
                           const CodingParams& p) {
  const int channels = channel_count(p);
  // Subband outside and channel inside is the stream's order. An uncoded position takes no bits
  // and keeps its old index.
  for (int sb = 0; sb < SUBBANDS; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb] != 0) sf_index[ch][0][sb] = read_u8(r, format::SCALE_FACTOR_LEN);
}

void read_sample_codes_l1(BitReader& r, SampleCodes& codes, const Allocation& allocation,
                          const CodingParams& p) {
  const int channels = channel_count(p);
  // Mono sends all 32 subbands through the per-channel loop, which leaves the shared loop empty.
  const int bound = channels == 1 ? SUBBANDS : clamp_subbands(p.bound);
  // A code is one bit wider than its allocation: allocation 15 gives 16 bits, which just fits
  // uint16_t.
  for (int sb = 0; sb < bound; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb] != 0)
        codes[ch][0][sb] = static_cast<uint16_t>(read_bits(r, allocation[ch][sb] + 1));
  for (int sb = bound; sb < SUBBANDS; ++sb)
    if (allocation[0][sb] != 0)
      codes[0][0][sb] = static_cast<uint16_t>(read_bits(r, allocation[0][sb] + 1));
}

void read_allocation_l2(BitReader& r, Allocation& allocation, const CodingParams& p) {
  const format::AllocBytes& table = table_of(p);
  const int limit = clamp_subbands(p.sblimit);
  const int channels = channel_count(p);
  const int bound = channels == 1 ? 0 : clamp_subbands(p.bound);
  // Both channels' fields of a subband as one field of twice the width (nbal is at most 4), from
  // the window while it has them; near the end of the data the rest field by field.
  int sb = 0;
  uint64_t bits = 0;
  {
    BitWindow w(r);
    // The test asks for 8 bits, the widest pair, before the row's width is known; the step then
    // consumes only what the row needs.
    for (; sb < bound && w.hold(2 * 4); ++sb) {
      const int width = table[sb][0];
      // Lowering count consumes the bits; they stay in the word above the new count, so the mask
      // has to cut off what was read earlier.
      w.count -= 2 * width;
      const auto v = static_cast<uint32_t>(w.bits >> w.count) & ((uint32_t{1} << 2 * width) - 1);
      // The first channel is in the high half: with width 4, a pair of 0xA3 gives 10 for channel 0
      // and 3 for channel 1. Width 0 makes both masks 0 and consumes nothing.
      allocation[0][sb] = static_cast<uint8_t>(v >> width);
      allocation[1][sb] = static_cast<uint8_t>(v & ((uint32_t{1} << width) - 1));
      bits += static_cast<uint64_t>(2 * width);
    }
    // If the window ran short below bound, the remaining pairs must be read first, so the shared
    // fields are left to the fallback loops.
    if (sb == bound)
      for (; sb < limit && w.hold(4); ++sb) {
        const int width = table[sb][0];
        w.count -= width;
        const auto v = static_cast<uint8_t>(static_cast<uint32_t>(w.bits >> w.count) &
                                            ((uint32_t{1} << width) - 1));
        allocation[0][sb] = v;
        if (channels == 2) allocation[1][sb] = v;
        bits += static_cast<uint64_t>(width);
      }
  }
  // Counts only what came through the window, before the fallback loops resume at the same sb.
  r.bits_read += bits;
  for (; sb < bound; ++sb) {
    allocation[0][sb] = read_u8(r, table[sb][0]);
    allocation[1][sb] = read_u8(r, table[sb][0]);
  }
  for (; sb < limit; ++sb) {
    const uint8_t value = read_u8(r, table[sb][0]);
    allocation[0][sb] = value;
    if (channels == 2) allocation[1][sb] = value;
  }
}

// Consumes the scfsi alone. read_scale_factors_l2 reads these same fields itself, so a frame's
// reader must not go through both in turn.
void read_scfsi_l2(BitReader& r, Scfsi& scfsi, const Allocation& allocation,
                   const CodingParams& p) {
  const int channels = channel_count(p);
  const int sblimit = clamp_subbands(p.sblimit);
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb] != 0) scfsi[ch][sb] = read_u8(r, format::SCFSI_LEN);
}

namespace {

// By scfsi: the bits of a subband's scale factors, read as one field, and where each part's
// value sits in that field (its shift).
struct ScaleFactorField {
  int bits;
  int shift[3];
};

// The first factor sent is in the highest six bits. For two factors sent for parts 0 and 2, with
// sources 0, 0, 2, the field has 12 bits and the shifts are 6, 6, 0.
constexpr ScaleFactorField scale_factor_field(const format::ScfsiLayout& layout) {
  ScaleFactorField f{format::SCALE_FACTOR_LEN * layout.count, {}};
  for (int part = 0; part < 3; ++part)
    for (int k = 0; k < layout.count; ++k)
      if (layout.sent_parts[k] == layout.part_source[part])
        f.shift[part] = format::SCALE_FACTOR_LEN * (layout.count - 1 - k);
  return f;
}

constexpr ScaleFactorField SCALE_FACTOR_FIELDS[4] = {
    scale_factor_field(format::SCFSI_LAYOUT[0]), scale_factor_field(format::SCFSI_LAYOUT[1]),
    scale_factor_field(format::SCFSI_LAYOUT[2]), scale_factor_field(format::SCFSI_LAYOUT[3])};

// Where the window has the bits, many fields are read without a test each; near the end of the
// data the rest go field by field, as read_bits has them.
void read_scfsi_fields(BitReader& r, Scfsi& scfsi, const uint8_t (&coded)[2 * SUBBANDS], int n) {
  int i = 0;
  {
    BitWindow w(r);
    constexpr int PER_LOAD = 16;  // 32 bits
    // With 40 coded entries, two loads cover 32 of them and the next loop takes the other 8
    // singly.
    for (; i + PER_LOAD <= n && w.hold(2 * PER_LOAD); i += PER_LOAD) {
      w.count -= 2 * PER_LOAD;
      const auto v = static_cast<uint32_t>(w.bits >> w.count);
      for (int j = 0; j < PER_LOAD; ++j) {
        const int at = coded[i + j];
        // Entry j = 0 sits in the top two bits (shift 30) and j = 15 in the lowest (shift 0). A
        // position of 37 means channel 1, subband 5.
        scfsi[at >> 5][at & 31] = static_cast<uint8_t>((v >> (30 - 2 * j)) & 3);
      }
    }
    for (; i < n && w.hold(format::SCFSI_LEN); ++i) {
      const int at = coded[i];
      scfsi[at >> 5][at & 31] = static_cast<uint8_t>(w.take<true>(format::SCFSI_LEN, 3));
    }
  }
  // Here i is the number of fields the window supplied, so this must precede the loop that
  // advances i further.
  r.bits_read += static_cast<uint64_t>(format::SCFSI_LEN * i);
  for (; i < n; ++i) {
    const int at = coded[i];
    scfsi[at >> 5][at & 31] = read_u8(r, format::SCFSI_LEN);
  }
}

void spread_scale_factors(ScaleFactorIndex& sf_index, int ch, int sb, const ScaleFactorField& f,
                          uint32_t v) {
  // v may carry older bits above the field; the mask of 63 drops them. Parts with the same source
  // have the same shift and get the same value.
  for (int part = 0; part < 3; ++part)
    sf_index[ch][part][sb] = static_cast<uint8_t>((v >> f.shift[part]) & 63);
}

}  // namespace

void read_scale_factors_l2(BitReader& r, Scfsi& scfsi, const Allocation& allocation,
                           ScaleFactorIndex& sf_index, const CodingParams& p) {
  const int channels = channel_count(p);
  const int sblimit = clamp_subbands(p.sblimit);
  // The coded channels and subbands in stream order, as channel x 32 + subband.
  uint8_t coded[2 * SUBBANDS];
  int n = 0;
  for (int sb = 0; sb < sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      // Every candidate is written, but n moves on only for a coded one, so the next candidate
      // overwrites an uncoded one. At most 64 candidates exist, so the write stays inside the
      // array.
      coded[n] = static_cast<uint8_t>(ch * SUBBANDS + sb);
      n += allocation[ch][sb] != 0 ? 1 : 0;
    }
  // All scfsi fields precede the first scale factor in the stream, and they decide how many
  // factors each entry has.
  read_scfsi_fields(r, scfsi, coded, n);
  int i = 0;
  uint64_t bits = 0;
  {
    BitWindow w(r);
    // 18 bits is the three-factor case; an entry with fewer factors consumes only its own f.bits.
    for (; i < n && w.hold(3 * format::SCALE_FACTOR_LEN); ++i) {
      const int ch = coded[i] >> 5, sb = coded[i] & 31;
      const ScaleFactorField& f = SCALE_FACTOR_FIELDS[scfsi[ch][sb] & 3];
      w.count -= f.bits;
      spread_scale_factors(sf_index, ch, sb, f, static_cast<uint32_t>(w.bits >> w.count));
      bits += static_cast<uint64_t>(f.bits);
    }
  }
  r.bits_read += bits;
  // Fewer than 18 remaining bits can still hold entries with one or two factors, so reading goes
  // on factor by factor.
  for (; i < n; ++i) {
    const int ch = coded[i] >> 5, sb = coded[i] & 31;
    const format::ScfsiLayout& layout = format::SCFSI_LAYOUT[scfsi[ch][sb] & 3];
    for (int k = 0; k < layout.count; ++k)
      sf_index[ch][layout.sent_parts[k]][sb] = read_u8(r, format::SCALE_FACTOR_LEN);
    // The copy runs in place from part 0 up, so a part used as a source must keep its own value
    // until later parts have read it.
    for (int part = 0; part < 3; ++part)
      sf_index[ch][part][sb] = sf_index[ch][layout.part_source[part]][sb];
  }
}

}  // namespace decoder
