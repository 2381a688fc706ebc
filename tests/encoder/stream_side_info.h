// Test helper: reads the header and side information of one encoded frame back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "format/alloc_tables.h"
#include "format/frame_header.h"

namespace stream_side_info {

// Walks a frame's bits most significant first with one cursor, which parse_frame moves through
// header, CRC word, allocations, scfsi and scale factors. Each stage settles how the next is read:
// the header gives subband limits and field widths, and a nonzero allocation means scale factors
// follow. Sample codes stay unread, so the returned length comes from the header's rates, not from
// the cursor. Bits past the end of the data read as zero.
struct StreamReader {
  const std::string& data;
  size_t bit = 0;
  uint32_t read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const size_t byte = bit / 8;
      const int b =
          byte < data.size() ? (static_cast<uint8_t>(data[byte]) >> (7 - bit % 8)) & 1 : 0;
      v = (v << 1) | static_cast<uint32_t>(b);
    }
    return v;
  }
};

// Side information of one frame as the stream carries it.
struct FrameSide {
  int allocation[2][32] = {};
  int scfsi[2][32] = {};
  int sf[2][3][32] = {};  // -1 where not transmitted
  format::CodingParams params;
  format::FrameHeader header;
  uint32_t crc = 0;  // the CRC word, when the frame has one
};

// Parses one frame at byte `pos`, returns the frame length in bytes.
inline size_t parse_frame(const std::string& data, size_t pos, FrameSide& f) {
  StreamReader r{data, pos * 8};
  EXPECT_EQ(r.read(12), 0xFFFu);
  f.header.id = r.read(1);
  // The code counts down: 3 is Layer I, 2 is Layer II, and the reserved 0 becomes 4.
  f.header.layer = 4 - static_cast<int>(r.read(2));
  f.header.has_crc = !r.read(1);
  f.header.bitrate_index = r.read(4);
  f.header.sampling_frequency = r.read(2);
  f.header.padding_bit = r.read(1);
  f.header.private_bit = r.read(1);
  f.header.mode = r.read(2);
  f.header.mode_extension = r.read(2);
  f.header.copyright = r.read(1);
  f.header.original = r.read(1);
  f.header.emphasis = r.read(2);
  // The parameters point into f itself, so a copy of f would still refer to the original's header.
  f.params.frame_header = &f.header;
  format::derive_frame_params(f.params);
  if (f.header.has_crc) f.crc = r.read(16);
  const bool l1 = f.header.layer == 1;
  const int channels = f.params.channels;
  auto nbal = [&](int sb) { return l1 ? 4 : (*f.params.alloc_bytes)[sb][0]; };
  for (int sb = 0; sb < f.params.sblimit; ++sb) {
    if (sb < f.params.bound) {
      for (int ch = 0; ch < channels; ++ch) f.allocation[ch][sb] = r.read(nbal(sb));
    } else {
      // From bound on, one allocation serves both channels, though scfsi and scale factors are
      // still read for each.
      f.allocation[0][sb] = f.allocation[1][sb] = r.read(nbal(sb));
    }
  }
  for (auto& c : f.sf)
    for (auto& p : c)
      for (int& v : p) v = -1;
  if (!l1)
    for (int sb = 0; sb < f.params.sblimit; ++sb)
      for (int ch = 0; ch < channels; ++ch)
        if (f.allocation[ch][sb]) f.scfsi[ch][sb] = r.read(2);
  for (int sb = 0; sb < f.params.sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      if (!f.allocation[ch][sb]) continue;
      int* s[3] = {&f.sf[ch][0][sb], &f.sf[ch][1][sb], &f.sf[ch][2][sb]};
      if (l1) {
        *s[0] = r.read(6);
        continue;
      }
      // A scfsi of 0 sends three values (18 bits), 1 and 3 send two (12), and 2 sends one (6) that
      // fills all parts.
      switch (f.scfsi[ch][sb]) {
        case 0:
          *s[0] = r.read(6);
          *s[1] = r.read(6);
          *s[2] = r.read(6);
          break;
        case 1:
          *s[0] = *s[1] = r.read(6);
          *s[2] = r.read(6);
          break;
        case 2:
          *s[0] = *s[1] = *s[2] = r.read(6);
          break;
        case 3:
          *s[0] = r.read(6);
          *s[1] = *s[2] = r.read(6);
          break;
      }
    }
  const int kbps = format::bitrate_kbps(f.header);
  const int rate = format::sample_rate_hz(f.header);
  return l1 ? (12 * kbps * 1000 / rate + f.header.padding_bit) * 4
            : 144 * kbps * 1000 / rate + f.header.padding_bit;
}

}  // namespace stream_side_info
