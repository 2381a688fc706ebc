#include "format/frame_header.h"

#include <gtest/gtest.h>

#include "format/alloc_tables.h"

using namespace format;

namespace {

struct TableCase {
  int layer, bitrate_index, sampling_frequency, mode, mode_extension;
  int table, sblimit, bound;
};

int table_of(const CodingParams& p) {
  for (int t = 0; t < ALLOC_TABLE_COUNT; ++t)
    if (p.alloc_table == &load_alloc_tables()[t]) return t;
  return -1;
}

}  // namespace

TEST(DeriveFrameParams, TableSblimitAndBound) {
  const TableCase cases[] = {
      {2, 10, 0, MODE_STEREO, 0, 1, 30, 30},  // 192 kbps stereo 44.1: 96 per channel
      {2, 10, 1, MODE_STEREO, 0, 0, 27, 27},  // same at 48 kHz
      {2, 2, 1, MODE_SINGLE, 0, 2, 8, 8},     // 48 kbps mono 48 kHz
      {2, 2, 2, MODE_SINGLE, 0, 3, 12, 12},   // 48 kbps mono 32 kHz
      {2, 8, 2, MODE_STEREO, 0, 0, 27, 27},   // 128 kbps stereo 32 kHz: 64 per channel
      {2, 6, 0, MODE_JOINT, 2, 2, 8, 12},     // 96 kbps joint: 48 per channel
      {2, 0, 0, MODE_STEREO, 0, 2, 8, 8},     // free format
      {2, 0, 2, MODE_STEREO, 0, 3, 12, 12},  {2, 4, 0, MODE_SINGLE, 0, 0, 27, 27},  // 64 mono
      {2, 7, 0, MODE_STEREO, 0, 0, 27, 27},   // 112 stereo 44.1: 56 per channel
      {2, 14, 0, MODE_SINGLE, 0, 1, 30, 30},  // 384 mono 44.1
      {2, 14, 1, MODE_SINGLE, 0, 0, 27, 27},  // 384 mono 48
      {1, 14, 0, MODE_JOINT, 1, -1, 32, 8},  {1, 14, 0, MODE_DUAL, 3, -1, 32, 32},
  };
  for (TableCase c : cases) {
    FrameHeader h;
    h.layer = c.layer;
    h.bitrate_index = c.bitrate_index;
    h.sampling_frequency = c.sampling_frequency;
    h.mode = c.mode;
    h.mode_extension = c.mode_extension;
    CodingParams p;
    p.frame_header = &h;
    derive_frame_params(p);
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " index " << c.bitrate_index << " fs "
                                    << c.sampling_frequency << " mode " << c.mode);
    EXPECT_EQ(p.channels, c.mode == MODE_SINGLE ? 1 : 2);
    EXPECT_EQ(p.requested_mode, c.mode);
    if (c.layer == 2) {
      EXPECT_EQ(table_of(p), c.table);
      EXPECT_EQ(p.sblimit, c.sblimit);
      EXPECT_EQ(p.bound, c.mode == MODE_JOINT ? c.bound : p.sblimit);
    } else {
      EXPECT_EQ(p.sblimit, c.sblimit);
      EXPECT_EQ(p.bound, c.bound);
    }
  }
}

TEST(DeriveFrameParams, PerChannelBitrateClasses) {
  // Per-channel kbps -> table at 44.1, 48, 32 kHz.
  const int rows[][4] = {{32, 2, 2, 3}, {48, 2, 2, 3}, {56, 0, 0, 0},  {64, 0, 0, 0},
                         {80, 0, 0, 0}, {96, 1, 0, 1}, {192, 1, 0, 1}, {384, 1, 0, 1}};
  for (const auto& row : rows) {
    int index = 0;
    while (BITRATE_KBPS[1][index] != row[0]) ++index;
    for (int fs = 0; fs < 3; ++fs) {
      FrameHeader h;
      h.layer = 2;
      h.bitrate_index = index;
      h.sampling_frequency = fs;
      h.mode = MODE_SINGLE;
      CodingParams p;
      p.frame_header = &h;
      derive_frame_params(p);
      EXPECT_EQ(table_of(p), row[fs + 1]) << row[0] << " kbps, fs " << fs;
    }
  }
}

TEST(DeriveFrameParams, JointBoundBeyondSblimit) {
  FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 2;  // 48 kbps
  h.sampling_frequency = 1;
  h.mode = MODE_JOINT;
  h.mode_extension = 2;
  CodingParams p;
  p.frame_header = &h;
  derive_frame_params(p);
  EXPECT_EQ(p.sblimit, 8);
  EXPECT_EQ(p.bound, 12);
  EXPECT_EQ((*p.alloc_bytes)[12][0], 0);  // rows past sblimit read no bits
}

TEST(DeriveFrameParams, OutOfRangeFieldsStayInTables) {
  for (int layer = 1; layer <= 4; ++layer)
    for (int index = 0; index < 16; ++index)
      for (int fs = 0; fs < 4; ++fs)
        for (int mode = 0; mode < 4; ++mode)
          for (int ext = 0; ext < 4; ++ext) {
            FrameHeader h;
            h.layer = layer;
            h.bitrate_index = index;
            h.sampling_frequency = fs;
            h.mode = mode;
            h.mode_extension = ext;
            CodingParams p;
            p.frame_header = &h;
            derive_frame_params(p);
            EXPECT_LE(p.sblimit, 32);
            EXPECT_LE(p.bound, 32);
            EXPECT_GE(p.bound, 0);
          }
  FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 15;
  EXPECT_EQ(bitrate_kbps(h), 0);
  h.layer = 4;
  h.bitrate_index = 3;
  EXPECT_EQ(bitrate_kbps(h), 0);
  h.sampling_frequency = 3;
  EXPECT_EQ(sample_rate_hz(h), 0);
  EXPECT_EQ(sample_rate_khz(h), 0.0);
}

TEST(AllocTables, ExpandedEntries) {
  const AllocTable& t0 = load_alloc_tables()[0];
  const AllocEntry e = t0.entry[3][4];
  EXPECT_EQ(e.levels, 9);
  EXPECT_EQ(e.code_bits, 10);
  EXPECT_EQ(e.codes_per_triplet, 1);
  EXPECT_EQ(e.quant_class, 3);
  EXPECT_EQ(t0.entry[3][0].code_bits, 4);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(t0.entry[27][k].levels, 0);
    EXPECT_EQ(t0.entry[27][k].code_bits, 0);
  }
  // Table 0, subband 0: index 15 is the 65535-level quantizer; 23-26 have nbal 2.
  EXPECT_EQ(t0.entry[0][15].levels, 65535);
  EXPECT_EQ(t0.entry[0][15].code_bits, 16);
  EXPECT_EQ(t0.entry[26][0].code_bits, 2);
  EXPECT_EQ(t0.entry[26][3].levels, 65535);
  EXPECT_EQ(t0.entry[26][4].levels, 0);
  EXPECT_EQ(load_alloc_tables()[1].entry[29][0].code_bits, 2);
  EXPECT_EQ(load_alloc_tables()[2].entry[1][3].levels, 9);
  EXPECT_EQ(load_alloc_tables()[3].entry[11][7].levels, 127);
  EXPECT_EQ(load_alloc_tables()[3].entry[12][0].code_bits, 0);
}

TEST(AllocTables, DecoderFormMatchesEncoderForm) {
  for (int t = 0; t < ALLOC_TABLE_COUNT; ++t) {
    const AllocTable& enc = load_alloc_tables()[t];
    const AllocBytes& dec = alloc_bytes(t);
    for (int sb = 0; sb < 32; ++sb) {
      EXPECT_EQ(dec[sb][0], enc.entry[sb][0].code_bits) << t << " " << sb;
      for (int k = 1; k < 16; ++k) {
        const AllocEntry& e = enc.entry[sb][k];
        const int cls = e.levels ? e.quant_class + 1 : 0;
        EXPECT_EQ(dec[sb][k], cls) << t << " " << sb << " " << k;
        if (cls) {
          EXPECT_EQ(CLASS_CODE_BITS[cls], e.code_bits);
          EXPECT_EQ(CLASS_GROUP[cls] ? 1 : 3, e.codes_per_triplet);
        }
      }
    }
  }
}
