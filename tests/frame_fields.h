// Test helper: the fields of one Layer I/II frame, written into or read from a byte string by
// the same description of the frame layout, independent of both programs' code.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "format/alloc_tables.h"
#include "format/crc.h"
#include "format/frame_header.h"

namespace frame_fields {

// Fields appended most significant bit first.
struct BitString {
  std::string bytes;
  uint64_t bits = 0;

  void put(uint32_t value, int n_bits) {
    for (int b = n_bits - 1; b >= 0; --b) {
      if (bits % 8 == 0) bytes.push_back('\0');
      if ((value >> b) & 1) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> (bits % 8)));
      ++bits;
    }
  }
  void align() {
    while (bits % 8 != 0) put(0, 1);
  }
};

// Reads fields most significant bit first from `bit` on; bits past the end read as zero.
struct BitCursor {
  const std::string& bytes;
  uint64_t bit = 0;

  uint32_t read(int n_bits) {
    uint32_t v = 0;
    for (int i = 0; i < n_bits; ++i, ++bit) {
      const uint64_t byte = bit / 8;
      const uint32_t b =
          byte < bytes.size() ? (static_cast<uint8_t>(bytes[byte]) >> (7 - bit % 8)) & 1 : 0;
      v = (v << 1) | b;
    }
    return v;
  }
};

// One frame in the decoder's array shapes; `codes` holds the codes of every sample time
// (Layer I) or granule (Layer II).
struct FrameContent {
  format::FrameHeader header;
  uint32_t crc_word = 0;  // as read; a written frame gets the checksum of its fields
  format::Allocation allocation = {};
  format::Scfsi scfsi = {};
  uint8_t sf_index[2][3][32] = {};
  uint16_t codes[12][2][3][32] = {};
  bool corrupt_crc = false;  // write a CRC word that does not match
};

inline format::CodingParams params_of(format::FrameHeader& h) {
  format::CodingParams p;
  p.frame_header = &h;
  format::derive_frame_params(p);
  return p;
}

inline bool shared_band(const format::CodingParams& p, int sb) {
  return p.channels == 2 && sb >= p.bound;
}

// The header after the syncword, in stream order.
template <typename Io>
void header_layout(Io& io, format::FrameHeader& h) {
  uint32_t layer_code = 4 - h.layer, protection = h.has_crc ? 0 : 1;
  io(h.id, 1);
  io(layer_code, 2);
  io(protection, 1);
  io(h.bitrate_index, 4);
  io(h.sampling_frequency, 2);
  io(h.padding_bit, 1);
  io(h.private_bit, 1);
  io(h.mode, 2);
  io(h.mode_extension, 2);
  io(h.copyright, 1);
  io(h.original, 1);
  io(h.emphasis, 2);
  h.layer = 4 - static_cast<int>(layer_code);
  h.has_crc = protection == 0;
}

// Allocation, scfsi and scale factors. A shared band's allocation is stored for both channels;
// the parts a scfsi leaves out take the value of the part they share.
template <typename Io>
void side_info_layout(Io& io, FrameContent& f, const format::CodingParams& p) {
  const bool l1 = f.header.layer == 1;
  const int limit = l1 ? 32 : p.sblimit;
  const auto nbal = [&](int sb) { return l1 ? format::ALLOC_LEN_L1 : (*p.alloc_bytes)[sb][0]; };
  for (int sb = 0; sb < limit; ++sb) {
    for (int ch = 0; ch < (shared_band(p, sb) ? 1 : p.channels); ++ch)
      io(f.allocation[ch][sb], nbal(sb));
    if (shared_band(p, sb)) f.allocation[1][sb] = f.allocation[0][sb];
  }
  if (!l1)
    for (int sb = 0; sb < limit; ++sb)
      for (int ch = 0; ch < p.channels; ++ch)
        if (f.allocation[ch][sb]) io(f.scfsi[ch][sb], format::SCFSI_LEN);
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < p.channels; ++ch) {
      if (!f.allocation[ch][sb]) continue;
      if (l1) {
        io(f.sf_index[ch][0][sb], format::SCALE_FACTOR_LEN);
        continue;
      }
      const format::ScfsiLayout& layout = format::SCFSI_LAYOUT[f.scfsi[ch][sb] & 3];
      for (int k = 0; k < layout.count; ++k)
        io(f.sf_index[ch][layout.sent_parts[k]][sb], format::SCALE_FACTOR_LEN);
      for (int part = 0; part < 3; ++part)
        f.sf_index[ch][part][sb] = f.sf_index[ch][layout.part_source[part]][sb];
    }
}

// Bits of each sample code of allocation `a` in subband sb, and the number of codes a sample
// time (Layer I: 1) or granule (Layer II: 1 grouped code or 3) holds.
inline int code_bits(const format::CodingParams& p, int layer, int sb, int a, int* codes) {
  *codes = 1;
  if (layer == 1) return a + 1;
  const int cls = (*p.alloc_bytes)[sb][a];
  if (format::CLASS_GROUP[cls] == 0) *codes = 3;
  return format::CLASS_CODE_BITS[cls];
}

// The sample codes of all 12 sample times or granules; shared bands carry channel 0's only.
template <typename Io>
void samples_layout(Io& io, FrameContent& f, const format::CodingParams& p) {
  const int limit = f.header.layer == 1 ? 32 : p.sblimit;
  for (auto& t : f.codes)
    for (int sb = 0; sb < limit; ++sb)
      for (int ch = 0; ch < (shared_band(p, sb) ? 1 : p.channels); ++ch) {
        const int a = f.allocation[ch][sb];
        if (!a) continue;
        int codes;
        const int bits = code_bits(p, f.header.layer, sb, a, &codes);
        for (int i = 0; i < codes; ++i) io(t[ch][i][sb], bits);
      }
}

struct Writer {
  BitString& s;
  template <typename T>
  void operator()(T& field, int n_bits) {
    s.put(static_cast<uint32_t>(field), n_bits);
  }
};

struct Reader {
  BitCursor& c;
  template <typename T>
  void operator()(T& field, int n_bits) {
    field = static_cast<T>(c.read(n_bits));
  }
};

inline void put_header(BitString& s, format::FrameHeader h) {
  Writer w{s};
  s.put(format::SYNCWORD, format::SYNC_LEN);
  header_layout(w, h);
}

// The frame length in bytes that the header's bitrate, rate and padding give.
inline std::size_t frame_bytes(const format::FrameHeader& h) {
  const int kbps = format::bitrate_kbps(h);
  const int rate = format::sample_rate_hz(h);
  if (kbps == 0 || rate == 0) return 0;
  return h.layer == 1 ? (12 * kbps * 1000 / rate + h.padding_bit) * 4
                      : 144 * kbps * 1000 / rate + h.padding_bit;
}

// Appends a byte-aligned Layer I or II frame (by its header), with the checksum of its fields
// when it is protected, and (when `pad`) zero bytes up to the header's frame length (fields
// that take more run over it); only subbands below sblimit are written.
inline void put_frame(BitString& s, FrameContent f, bool pad = true) {
  const std::size_t start = s.bytes.size();
  format::CodingParams p = params_of(f.header);
  for (int sb = 0; sb < 32; ++sb)
    if (shared_band(p, sb)) f.allocation[1][sb] = f.allocation[0][sb];
  put_header(s, f.header);
  if (f.header.has_crc) {
    const uint32_t crc = f.header.layer == 1 ? format::frame_crc_l1(p, f.allocation)
                                             : format::frame_crc_l2(p, f.allocation, f.scfsi);
    s.put(crc ^ (f.corrupt_crc ? 1 : 0), format::CRC_LEN);
  }
  Writer w{s};
  side_info_layout(w, f, p);
  samples_layout(w, f, p);
  s.align();
  while (pad && s.bytes.size() - start < frame_bytes(f.header)) s.put(0, 8);
}

// Reads the syncword and header at the cursor; false (cursor past the sync) without a syncword.
inline bool read_header(BitCursor& c, format::FrameHeader& h) {
  Reader r{c};
  if (c.read(format::SYNC_LEN) != format::SYNCWORD) return false;
  header_layout(r, h);
  return true;
}

// Reads one Layer I or II frame after its header: CRC word, side information and, when
// `samples`, the sample codes. `p` comes from params_of(f.header).
inline void read_frame_body(BitCursor& c, FrameContent& f, const format::CodingParams& p,
                            bool samples = true) {
  Reader r{c};
  if (f.header.has_crc) f.crc_word = c.read(format::CRC_LEN);
  side_info_layout(r, f, p);
  if (samples) samples_layout(r, f, p);
}

// Header, CRC word and side information of the frame at byte `pos` of `stream`; returns the
// frame's length in bytes, or 0 when no syncword stands there.
inline std::size_t parse_frame(const std::string& stream, std::size_t pos, FrameContent& f) {
  BitCursor c{stream, 8 * pos};
  if (!read_header(c, f.header)) return 0;
  read_frame_body(c, f, params_of(f.header), false);
  return frame_bytes(f.header);
}

// Random side information and codes for the frame `f.header` describes: allocations that fit
// each subband's field (below 15), any scfsi, scale factors in sf_low .. sf_low + sf_span - 1,
// sample codes masked by code_mask.
inline void fill_random(FrameContent& f, std::mt19937& rng, int sf_low, int sf_span,
                        unsigned code_mask) {
  format::CodingParams p = params_of(f.header);
  for (int ch = 0; ch < 2; ++ch)
    for (int sb = 0; sb < 32; ++sb) {
      const int nbal = f.header.layer == 1 ? 4 : (*p.alloc_bytes)[sb][0];
      f.allocation[ch][sb] = static_cast<uint8_t>(rng() % (1u << nbal) % 15);
      f.scfsi[ch][sb] = rng() & 3;
      for (int part = 0; part < 3; ++part) f.sf_index[ch][part][sb] = sf_low + rng() % sf_span;
      for (auto& t : f.codes)
        for (int i = 0; i < 3; ++i) t[ch][i][sb] = rng() & code_mask;
    }
}

// Caps every allocation at `max`, so that random fields fit a frame's length (an allocation
// of 2 takes at most 3 bits per sample in Layer I and 9 per granule in Layer II).
inline void limit_allocation(FrameContent& f, uint8_t max) {
  for (auto& channel : f.allocation)
    for (uint8_t& a : channel)
      if (a > max) a = max;
}

}  // namespace frame_fields
