#include "decoder/dequantize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "reference/granule_steps_l2.h"

using namespace decoder;

namespace {

struct Frame {
  format::FrameHeader header;
  format::CodingParams params;
  uint8_t allocation[2][32] = {};
  uint8_t sf_index[2][3][32] = {};
  uint16_t codes[2][3][32] = {};
  float values[2][3][32];

  Frame(int layer, int mode, int bitrate_index, int sampling_frequency, int mode_extension = 0) {
    header.layer = layer;
    header.mode = mode;
    header.bitrate_index = bitrate_index;
    header.sampling_frequency = sampling_frequency;
    header.mode_extension = mode_extension;
    params.frame_header = &header;
    format::derive_frame_params(params);
    fill_values(99.0f);
  }
  void fill_values(float v) {
    for (auto& c : values)
      for (auto& row : c)
        for (float& x : row) x = v;
  }
  void l1(int rate_divisor = 1) {
    dequantize_l1(allocation, sf_index, codes, values, params, rate_divisor);
  }
  void l2(int part = 0, int rate_divisor = 1) {
    reference::dequantize_l2(allocation, sf_index, codes, values, params, part, rate_divisor);
  }
};

}  // namespace

TEST(DequantizeL1, TwoBitCodesAtLargestScaleFactor) {
  // a = 1: y = (code << 14) - 16384 and the factor 4/3 x 2^-14; the all-ones code gives 8/3.
  const struct {
    uint16_t code;
    double value;
  } cases[] = {{0, -4.0 / 3}, {1, 0.0}, {2, 4.0 / 3}, {3, 8.0 / 3}};
  for (const auto& c : cases) {
    Frame f(1, format::MODE_SINGLE, 14, 0);
    f.allocation[0][5] = 1;
    f.codes[0][0][5] = c.code;
    f.l1();
    EXPECT_FLOAT_EQ(f.values[0][0][5], static_cast<float>(c.value)) << "code " << c.code;
    EXPECT_EQ(f.values[0][0][4], 0.0f);
  }
}

TEST(DequantizeL1, ScaleFactorsFollowTheCubeRootSteps) {
  // Entry s is C x 2^(-14 - s/3); the all-ones 15-bit code of a = 14 gives y = 2^15.
  for (int s = 0; s < 63; ++s) {
    Frame f(1, format::MODE_SINGLE, 14, 0);
    f.allocation[0][0] = 14;
    f.sf_index[0][0][0] = static_cast<uint8_t>(s);
    f.codes[0][0][0] = 0x7FFF;
    f.l1();
    const double expected = 32768.0 / 32767.0 * std::pow(2.0, -14.0 - s / 3.0) * 32768;
    EXPECT_NEAR(f.values[0][0][0], expected, expected * 1.2e-7) << "s " << s;
  }
}

TEST(DequantizeL1, SilentCases) {
  Frame f(1, format::MODE_STEREO, 14, 0);
  std::memset(f.codes, 0xFF, sizeof f.codes);
  f.allocation[0][3] = 4;
  f.sf_index[0][0][3] = 63;  // invalid index: silence
  f.l1();
  for (int c = 0; c < 2; ++c)
    for (int sb = 0; sb < 32; ++sb) EXPECT_EQ(f.values[c][0][sb], 0.0f) << c << " " << sb;
}

TEST(DequantizeL1, IntensitySubbandsShareChannelZeroCodes) {
  Frame f(1, format::MODE_JOINT, 14, 0, 0);  // bound 4
  ASSERT_EQ(f.params.bound, 4);
  f.allocation[0][10] = 1;
  f.allocation[1][10] = 0;  // ignored above bound
  f.codes[0][0][10] = 2;
  f.codes[1][0][10] = 0;  // ignored above bound
  f.sf_index[0][0][10] = 0;
  f.sf_index[1][0][10] = 3;  // one factor of two smaller
  f.allocation[1][2] = 1;    // below bound each channel stands alone
  f.codes[1][0][2] = 0;
  f.l1();
  EXPECT_FLOAT_EQ(f.values[0][0][10], 4.0f / 3);
  EXPECT_FLOAT_EQ(f.values[1][0][10], 2.0f / 3);
  EXPECT_FLOAT_EQ(f.values[1][0][2], -4.0f / 3);
  EXPECT_EQ(f.values[0][0][2], 0.0f);
}

TEST(DequantizeL1, HalfRateLeavesUpperSubbandsAlone) {
  Frame f(1, format::MODE_STEREO, 14, 0);
  f.allocation[0][20] = 1;
  f.codes[0][0][20] = 3;
  f.l1(2);
  for (int c = 0; c < 2; ++c) {
    for (int sb = 0; sb < 16; ++sb) EXPECT_EQ(f.values[c][0][sb], 0.0f);
    for (int sb = 16; sb < 32; ++sb) EXPECT_EQ(f.values[c][0][sb], 99.0f);
  }
}

TEST(DequantizeL2, GroupedAndUngroupedCodes) {
  // Table 1 (44.1 kHz stereo 192 kbps): subband 0 allocation 1 is class 1 (3 levels, grouped),
  // allocation 2 class 3 (7 levels); subband 3 allocation 2 is class 2 (5 levels, grouped);
  // subband 23 allocation 3 is class 17.
  Frame f(2, format::MODE_STEREO, 10, 0);
  ASSERT_EQ(f.params.sblimit, 30);
  f.allocation[0][0] = 1;
  f.codes[0][0][0] = 26;  // 2 + 2 x 3 + 2 x 9
  f.allocation[0][3] = 2;
  f.codes[0][0][3] = 125;  // not a valid triplet: 0, 0, 5 (the last not reduced)
  f.allocation[1][0] = 2;
  f.codes[1][0][0] = 0;
  f.codes[1][1][0] = 3;
  f.codes[1][2][0] = 6;
  f.allocation[1][23] = 3;
  f.codes[1][0][23] = f.codes[1][1][23] = f.codes[1][2][23] = 65535;
  f.l2();
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.values[0][i][0], 4.0f / 3);
  EXPECT_FLOAT_EQ(f.values[0][0][3], -1.6f);
  EXPECT_FLOAT_EQ(f.values[0][1][3], -1.6f);
  EXPECT_FLOAT_EQ(f.values[0][2][3], 1.6f * 1.5f);
  const float seven[3] = {-8.0f / 7 * 1.5f, 0.0f, 8.0f / 7 * 1.5f};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.values[1][i][0], seven[i]);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.values[1][i][23], 2.0f * 65536 / 65535);
  for (int sb = 30; sb < 32; ++sb) EXPECT_EQ(f.values[0][0][sb], 0.0f);
}

TEST(DequantizeL2, PartSelectsScaleFactorsAndUnusedIndexIsSilent) {
  Frame f(2, format::MODE_SINGLE, 4, 1);  // 48 kHz mono 64 kbps: table 0
  f.allocation[0][0] = 1;
  f.codes[0][0][0] = 26;
  f.sf_index[0][0][0] = 0;
  f.sf_index[0][2][0] = 6;   // a quarter
  f.allocation[0][23] = 15;  // nbal 2 there: index 15 has no class
  f.codes[0][0][23] = 7;
  f.l2(2);
  EXPECT_FLOAT_EQ(f.values[0][0][0], 1.0f / 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.values[0][i][23], 0.0f);
}

TEST(DequantizeL2, IntensityAndSubbandsAboveSblimit) {
  // 48 kHz stereo 64 kbps: table 2, sblimit 8; joint stereo mode_extension 0 gives bound 4.
  Frame f(2, format::MODE_JOINT, 4, 1, 0);
  ASSERT_EQ(f.params.sblimit, 8);
  ASSERT_EQ(f.params.bound, 4);
  f.allocation[0][6] = 1;  // class 1 in table 2
  f.codes[0][0][6] = 26;
  f.allocation[1][6] = 5;  // ignored: channel 0's allocation rules above bound
  f.sf_index[1][0][6] = 3;
  f.allocation[0][7] = 0;
  f.codes[0][0][7] = 26;
  f.l2();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(f.values[0][i][6], 4.0f / 3);
    EXPECT_FLOAT_EQ(f.values[1][i][6], 2.0f / 3);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(f.values[c][i][7], 0.0f);
      for (int sb = 8; sb < 32; ++sb) EXPECT_EQ(f.values[c][i][sb], 0.0f) << sb;
    }
  }
}

TEST(DequantizeL2, HalfRateTreatsSblimitAsSixteen) {
  Frame f(2, format::MODE_STEREO, 10, 1);  // 48 kHz stereo 192 kbps: table 0, sblimit 27
  ASSERT_EQ(f.params.sblimit, 27);
  f.allocation[0][15] = 1;
  f.codes[0][0][15] = 26;
  f.allocation[0][20] = 1;
  f.codes[0][0][20] = 26;
  f.l2(0, 2);
  EXPECT_FLOAT_EQ(f.values[0][0][15], 4.0f / 3);
  for (int sb = 16; sb < 32; ++sb) EXPECT_EQ(f.values[0][0][sb], 99.0f);
}

TEST(DequantizeL2, MonoClearsBothChannelsAboveSblimit) {
  Frame f(2, format::MODE_SINGLE, 1, 2);  // 32 kHz mono 32 kbps: table 3, sblimit 12
  ASSERT_EQ(f.params.sblimit, 12);
  f.l2();
  for (int c = 0; c < 2; ++c)
    for (int sb = 12; sb < 32; ++sb) EXPECT_EQ(f.values[c][1][sb], 0.0f);
  EXPECT_EQ(f.values[1][1][0], 99.0f);  // channel 1 below sblimit is not touched in mono
}
