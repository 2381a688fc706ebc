/*
 * Checks the checksum code against a slow reference that shifts in one bit at a time. Each frame
 * test fills a header and side information, derives the coding parameters, then lists by hand the
 * (value, width) fields the checksum should cover, in stream order. reference_crc turns that list
 * into the expected word, so a wrong field, width or order in frame_crc_l1 or frame_crc_l2 shows
 * up as a mismatch.
 */
#include "format/crc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "format/alloc_tables.h"

using namespace format;

namespace {

// Bit-at-a-time reference over a list of (value, width) fields.
uint32_t reference_crc(const std::vector<std::pair<uint32_t, int>>& fields, int* bits) {
  uint32_t crc = 0xFFFF;
  *bits = 0;
  for (auto [value, width] : fields)
    for (int b = width - 1; b >= 0; --b) {
      const uint32_t in = (value >> b) & 1;
      const uint32_t top = (crc >> 15) & 1;
      // Feedback happens when the incoming bit differs from the top bit: from 0xFFFF a 0 bit gives
      // 0xFFFE ^ 0x8005 = 0x7FFB, a 1 bit just 0xFFFE.
      crc = ((crc << 1) & 0xFFFF) ^ ((in ^ top) ? 0x8005 : 0);
      ++*bits;
    }
  return crc;
}

// Starts at the bitrate, since syncword, id, layer and protection bit are not covered; the widths
// add up to 16.
std::vector<std::pair<uint32_t, int>> header_fields(const FrameHeader& h) {
  return {{h.bitrate_index, 4}, {h.sampling_frequency, 2}, {h.padding_bit, 1}, {h.private_bit, 1},
          {h.mode, 2},          {h.mode_extension, 2},     {h.copyright, 1},   {h.original, 1},
          {h.emphasis, 2}};
}

}  // namespace

TEST(Crc, RegisterCases) {
  uint32_t crc = CRC_PRESET;
  crc_update(0, 0, crc);
  EXPECT_EQ(crc, 0xFFFFu);
  crc_update(1, 1, crc);
  EXPECT_EQ(crc, 0xFFFEu);
  crc = CRC_PRESET;
  crc_update(0, 1, crc);
  EXPECT_EQ(crc, 0x7FFBu);
  crc = CRC_PRESET;
  crc_update(0xFFFF0000u | 0xABCD, 16, crc);  // only the low bits count
  uint32_t other = CRC_PRESET;
  crc_update(0xABCD, 16, other);
  EXPECT_EQ(crc, other);
  EXPECT_LE(crc, 0xFFFFu);
}

TEST(Crc, Layer1CoveredBits) {
  struct Case {
    // 16 header bits plus 4 per allocation sent: 16 + 32 * 4 = 144, 16 + 64 * 4 = 272, and with
    // bound 8, 16 + (16 + 24) * 4 = 176.
    int mode, mode_extension, expected_bits;
  } cases[] = {{MODE_SINGLE, 0, 144}, {MODE_STEREO, 0, 272}, {MODE_JOINT, 1, 176}};
  for (Case c : cases) {
    FrameHeader h;
    h.layer = 1;
    h.bitrate_index = 12;
    h.sampling_frequency = 1;
    h.padding_bit = 1;
    h.mode = c.mode;
    h.mode_extension = c.mode_extension;
    h.emphasis = 3;
    CodingParams p;
    p.frame_header = &h;
    derive_frame_params(p);
    Allocation alloc;
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < 32; ++sb) alloc[ch][sb] = (sb * 7 + ch * 3) % 15;
    auto fields = header_fields(h);
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < (sb < p.bound ? p.channels : 1); ++ch)
        fields.push_back({alloc[ch][sb], 4});
    int bits = 0;
    const uint32_t expected = reference_crc(fields, &bits);
    EXPECT_EQ(bits, c.expected_bits);
    EXPECT_EQ(frame_crc_l1(p, alloc), expected);
  }
}

TEST(Crc, Layer2CoversAllocationAndScfsiOnly) {
  FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 10;
  h.mode = MODE_JOINT;
  h.mode_extension = 1;  // bound 8
  CodingParams p;
  p.frame_header = &h;
  derive_frame_params(p);
  ASSERT_EQ(p.bound, 8);
  Allocation alloc = {};
  Scfsi scfsi = {};
  for (int sb = 0; sb < p.sblimit; ++sb) {
    alloc[0][sb] = sb % 3;
    alloc[1][sb] = sb < p.bound ? (sb + 1) % 2 : alloc[0][sb];
    scfsi[0][sb] = sb % 4;
    scfsi[1][sb] = (sb + 2) % 4;
  }
  auto fields = header_fields(h);
  for (int sb = 0; sb < p.sblimit; ++sb) {
    const int nbal = (*p.alloc_bytes)[sb][0];
    fields.push_back({alloc[0][sb], nbal});
    if (sb < p.bound) fields.push_back({alloc[1][sb], nbal});
  }
  // Unlike allocations, scfsi stay separate for the two channels from bound on.
  for (int sb = 0; sb < p.sblimit; ++sb)
    for (int ch = 0; ch < 2; ++ch)
      if (alloc[ch][sb]) fields.push_back({scfsi[ch][sb], 2});
  int bits = 0;
  const uint32_t expected = reference_crc(fields, &bits);
  EXPECT_EQ(frame_crc_l2(p, alloc, scfsi), expected);
  // A zero allocation hides its scfsi from the checksum.
  scfsi[0][3] ^= 3;  // alloc[0][3] == 0
  EXPECT_EQ(frame_crc_l2(p, alloc, scfsi), expected);
  scfsi[0][4] ^= 3;  // alloc[0][4] == 1
  // Flipping two adjacent covered bits must change a 16-bit CRC, which catches any burst that
  // short.
  EXPECT_NE(frame_crc_l2(p, alloc, scfsi), expected);
}
