#include "format/dab_tail.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "format/dab_dls.h"

using namespace format;

namespace {

// One scale factor per channel in the subbands given, scfsi 2 (one sent), allocation 1.
struct Frame {
  Allocation allocation = {};
  Scfsi scfsi = {};
  int sf[MAX_CHANNELS][3][SUBBANDS] = {};
  void code(int ch, int sb, int index) {
    allocation[ch][sb] = 1;
    scfsi[ch][sb] = 2;
    sf[ch][0][sb] = sf[ch][1][sb] = sf[ch][2][sb] = index;
  }
};

}  // namespace

TEST(DabTail, ScfCrcCheckValues) {
  EXPECT_EQ(crc8_update(0, 0b100, 3), 0x74);
  EXPECT_EQ(crc8_update(0, 0, 3), 0x00);  // preset 0, not inverted
  // One scale factor 0b100xxx in subband 0: the low bits change nothing.
  for (int low : {0, 1, 5, 7}) {
    Frame f;
    f.code(0, 0, 0b100000 | low);
    const ScfCrc crc = scf_crc(f.allocation, f.scfsi, f.sf, 1, 27);
    EXPECT_EQ(crc.groups, 4);
    EXPECT_EQ(crc.group[0], 0x74) << low;
    EXPECT_EQ(crc.group[1] | crc.group[2] | crc.group[3], 0);
  }
}

TEST(DabTail, ScfCrcGroupsFollowSubbandsInStreamOrder) {
  // Subband boundaries of the groups: 0-3, 4-7, 8-15, 16 up.
  const int last_of_group[4] = {3, 7, 15, 29};
  for (int g = 0; g < 4; ++g) {
    Frame f;
    f.code(1, last_of_group[g], 0b100111);
    const ScfCrc crc = scf_crc(f.allocation, f.scfsi, f.sf, 2, 30);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(crc.group[k], k == g ? 0x74 : 0) << g;
  }
  // Channel 0 before channel 1 within a subband, then the next subband; the scfsi's parts in
  // order (scfsi 0 sends all three).
  Frame f;
  f.allocation[0][4] = f.allocation[1][4] = f.allocation[0][5] = 1;
  f.scfsi[0][5] = 0;
  f.scfsi[0][4] = f.scfsi[1][4] = 2;
  f.sf[0][0][4] = 8;   // 001
  f.sf[1][0][4] = 16;  // 010
  f.sf[0][0][5] = 24;  // 011
  f.sf[0][1][5] = 32;  // 100
  f.sf[0][2][5] = 40;  // 101
  uint8_t expected = 0;
  for (uint32_t bits : {1u, 2u, 3u, 4u, 5u}) expected = crc8_update(expected, bits, 3);
  EXPECT_EQ(scf_crc(f.allocation, f.scfsi, f.sf, 2, 30).group[1], expected);
  // Uncoded subbands and subbands from sblimit on count for nothing.
  f.sf[1][0][5] = 63;
  f.allocation[0][9] = 1;
  EXPECT_EQ(scf_crc(f.allocation, f.scfsi, f.sf, 2, 8).group[1], expected);
  EXPECT_EQ(scf_crc(f.allocation, f.scfsi, f.sf, 2, 8).groups, 2);
}

TEST(DabTail, TailBytesAndPositions) {
  EXPECT_EQ(dab_tail_bytes(0, 8), 4);
  EXPECT_EQ(dab_tail_bytes(4, 27), 10);
  EXPECT_EQ(dab_tail_bytes(196, 30), 202);
  uint8_t frame[12] = {};
  ScfCrc crc;
  crc.groups = 4;
  for (int k = 0; k < 4; ++k) crc.group[k] = static_cast<uint8_t>(0xA0 + k);
  put_scf_crc(frame + 12, crc);
  put_fpad(frame + 12, {XPadKind::VARIABLE, true});
  // ... g3 g2 g1 g0 F-PAD
  const uint8_t tail[6] = {0xA3, 0xA2, 0xA1, 0xA0, 0x20, 0x02};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(frame[6 + i], tail[i]) << i;
  const ScfCrc back = get_scf_crc(frame + 12, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(back.group[k], crc.group[k]);
  put_fpad(frame + 12, {XPadKind::SHORT, false});
  EXPECT_EQ(frame[10], 0x10);
  EXPECT_EQ(frame[11], 0x00);
  put_fpad(frame + 12, {});
  EXPECT_EQ(frame[10] | frame[11], 0);
  // Another F-PAD type, or the reserved indicator, carries no X-PAD.
  frame[10] = 0x50;
  EXPECT_EQ(get_fpad(frame + 12).kind, XPadKind::NONE);
  frame[10] = 0x30;
  EXPECT_EQ(get_fpad(frame + 12).kind, XPadKind::NONE);
  EXPECT_EQ(xpad_offset_from_end(0, 4), 7);
}

TEST(DabTail, DlsCrcCheckValue) {
  const char* digits = "123456789";
  EXPECT_EQ(dls_crc(reinterpret_cast<const uint8_t*>(digits), 9), 0xD64E);
}
