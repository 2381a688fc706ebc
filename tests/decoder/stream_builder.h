// Hand-made Layer I/II frames for the decoder tests: fields appended most significant bit first,
// CRC words computed with the shared checksum.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "decoder/frame_arrays.h"
#include "format/alloc_tables.h"
#include "format/crc.h"
#include "format/frame_header.h"

namespace stream_builder {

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

inline void put_header(BitString& s, const format::FrameHeader& h) {
  s.put(0xFFF, 12);
  s.put(h.id, 1);
  s.put(4 - h.layer, 2);
  s.put(h.has_crc ? 0 : 1, 1);
  s.put(h.bitrate_index, 4);
  s.put(h.sampling_frequency, 2);
  s.put(h.padding_bit, 1);
  s.put(h.private_bit, 1);
  s.put(h.mode, 2);
  s.put(h.mode_extension, 2);
  s.put(h.copyright, 1);
  s.put(h.original, 1);
  s.put(h.emphasis, 2);
}

// The contents of one frame in the decoder's array shapes; `codes` holds the codes of every
// sample time (Layer I) or granule (Layer II).
struct FrameContent {
  format::FrameHeader header;
  decoder::Allocation allocation = {};
  decoder::Scfsi scfsi = {};
  decoder::ScaleFactorIndex sf_index = {};
  decoder::SampleCodes codes[12] = {};
  bool corrupt_crc = false;  // write a CRC word that does not match
};

inline format::CodingParams params_of(format::FrameHeader& h) {
  format::CodingParams p;
  p.frame_header = &h;
  format::derive_frame_params(p);
  return p;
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

inline bool shared_band(const format::CodingParams& p, int sb) {
  return p.channels == 2 && sb >= p.bound;
}

// Appends a byte-aligned Layer I frame.
inline void put_frame_l1(BitString& s, FrameContent f) {
  format::CodingParams p = params_of(f.header);
  put_header(s, f.header);
  if (f.header.has_crc) s.put(format::frame_crc_l1(p, f.allocation) ^ (f.corrupt_crc ? 1 : 0), 16);
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < (shared_band(p, sb) ? 1 : p.channels); ++ch)
      s.put(f.allocation[ch][sb], 4);
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < p.channels; ++ch) {
      const int a = shared_band(p, sb) ? f.allocation[0][sb] : f.allocation[ch][sb];
      if (a) s.put(f.sf_index[ch][0][sb], 6);
    }
  for (int t = 0; t < 12; ++t)
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < (shared_band(p, sb) ? 1 : p.channels); ++ch)
        if (f.allocation[ch][sb]) s.put(f.codes[t][ch][0][sb], f.allocation[ch][sb] + 1);
  s.align();
}

// Appends a byte-aligned Layer II frame; only subbands below sblimit are written.
inline void put_frame_l2(BitString& s, FrameContent f) {
  format::CodingParams p = params_of(f.header);
  const format::AllocBytes& table = *p.alloc_bytes;
  for (int sb = 0; sb < 32; ++sb)
    if (shared_band(p, sb)) f.allocation[1][sb] = f.allocation[0][sb];
  put_header(s, f.header);
  if (f.header.has_crc)
    s.put(format::frame_crc_l2(p, f.allocation, f.scfsi) ^ (f.corrupt_crc ? 1 : 0), 16);
  for (int sb = 0; sb < p.sblimit; ++sb)
    for (int ch = 0; ch < (shared_band(p, sb) ? 1 : p.channels); ++ch)
      s.put(f.allocation[ch][sb], table[sb][0]);
  for (int sb = 0; sb < p.sblimit; ++sb)
    for (int ch = 0; ch < p.channels; ++ch)
      if (f.allocation[ch][sb]) s.put(f.scfsi[ch][sb], 2);
  static constexpr int PARTS_WRITTEN[4][3] = {{0, 1, 2}, {0, 2, -1}, {0, -1, -1}, {0, 1, -1}};
  for (int sb = 0; sb < p.sblimit; ++sb)
    for (int ch = 0; ch < p.channels; ++ch)
      if (f.allocation[ch][sb])
        for (int part : PARTS_WRITTEN[f.scfsi[ch][sb]])
          if (part >= 0) s.put(f.sf_index[ch][part][sb], 6);
  for (int g = 0; g < 12; ++g)
    for (int sb = 0; sb < p.sblimit; ++sb)
      for (int ch = 0; ch < (shared_band(p, sb) ? 1 : p.channels); ++ch) {
        const int a = f.allocation[ch][sb];
        if (!a) continue;
        const int cls = table[sb][a];
        const int n = format::CLASS_GROUP[cls] ? 1 : 3;
        for (int i = 0; i < n; ++i) s.put(f.codes[g][ch][i][sb], format::CLASS_CODE_BITS[cls]);
      }
  s.align();
}

}  // namespace stream_builder
