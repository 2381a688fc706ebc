/*
 * Tests the scale factor table and the encoder steps built on it. Peaks over twelve samples become
 * table indices, indices become per-subband maxima, stereo samples become half-sums, and Layer II
 * index triples are merged so parts can share a factor. A larger index means a smaller factor.
 * Sentinels such as 7.0 and 99.0 show which entries a call leaves alone.
 */
#include "encoder/scale_factors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core_probes.h"
#include "encoder/scfsi.h"
#include "simd/cpu_path.h"
#include "test_support.h"

using namespace encoder;
using format::ScaleFactorTable;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

// With bound equal to sblimit there is no joint-stereo region. The result keeps a pointer to h, so
// the header must outlive it.
format::CodingParams params_of(format::FrameHeader& h, int channels, int sblimit) {
  format::CodingParams p;
  p.frame_header = &h;
  p.channels = channels;
  p.sblimit = sblimit;
  p.bound = sblimit;
  return p;
}

// Zero-filled, on the heap.
struct Arrays {
  SubbandSamples samples;
  MidSamples mid;
};

}  // namespace

TEST(ScaleFactorTable, ListedDecimalsStrictlyFalling) {
  // The factor halves every three entries: index 0 is 2.0, 3 is 1.0, 45 is 2^-14. These powers fit
  // in 14 decimals, so equality can be exact.
  for (int m = 0; m < 16; ++m) EXPECT_EQ(ScaleFactorTable[3 * m], std::ldexp(1.0, 1 - m)) << m;
  // 2^-15 is a tie at 14 places that rounds up; from there the powers of two are rounded.
  EXPECT_EQ(ScaleFactorTable[48], 0.00003051757813);
  EXPECT_NE(ScaleFactorTable[48], std::ldexp(1.0, -15));
  EXPECT_EQ(ScaleFactorTable[63], 1e-20);
  for (int i = 1; i < 64; ++i) EXPECT_LT(ScaleFactorTable[i], ScaleFactorTable[i - 1]) << i;
  const std::string path = testing_support::shared_path("tables/scale_factors.txt");
  REQUIRE_SHARED(path);
  const std::vector<double> listed = testing_support::table_values(path);
  ASSERT_EQ(listed.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ScaleFactorTable[i], listed[i]) << i;
}

// The expected index is the largest whose factor still covers the magnitude: 1.0 gives 3, but
// 1.0000001 needs entry 2 (about 1.26). Above 2.0 it stays 0, and silence gives 62. 2^-15 gives 48
// because that entry was rounded up.
TEST(ScaleFactorIndex, BoundaryMagnitudes) {
  const struct {
    double largest;
    int index;
  } cases[] = {
      {0.0, 62},
      {1.0, 3},
      {1.0000001, 2},
      {2.0, 0},
      {2.5, 0},
      {-1.5, 1},
      {ScaleFactorTable[62], 62},
      {std::nextafter(ScaleFactorTable[62], 1.0), 61},
      {ScaleFactorTable[48], 48},
      {std::ldexp(1.0, -15), 48},
  };
  for (const auto& c : cases) {
    double x[12] = {0.25, -0.125, 0.0};
    // The 0.25 and -0.125 fillers would outweigh a tiny peak and decide the index themselves.
    if (std::fabs(c.largest) < 0.25) x[0] = x[1] = 0.0;
    x[7] = c.largest;
    EXPECT_EQ(scale_factor_index(x, 1), c.index) << c.largest;
  }
}

TEST(ScaleFactorIndex, EveryEntryAndJustAboveIt) {
  for (int i = 0; i < format::SCALE_FACTOR_COUNT; ++i) {
    double x[12] = {};
    x[3] = -ScaleFactorTable[i];
    EXPECT_EQ(scale_factor_index(x, 1), i) << i;
    // One double above entry i no longer fits under it, so the next larger factor is needed; entry
    // 0 has none.
    x[3] = std::nextafter(ScaleFactorTable[i], 3.0);
    EXPECT_EQ(scale_factor_index(x, 1), i == 0 ? 0 : i - 1) << i;
  }
}

TEST(ScaleFactors, Layer2SetsNoScaleFactorFromSblimitAndMaximaUseTheLargest) {
  auto arrays = std::make_unique<Arrays>();
  SubbandSamples* samples = &arrays->samples;
  (*samples)[0][0][5][2] = 0.9;   // part 0 of subband 2: index 4 (0.7937 < 0.9 <= 1.0 is 3)
  (*samples)[0][1][0][2] = -1.0;  // part 1: index 3
  (*samples)[0][2][11][2] = 0.3;  // part 2: index 8
  SfIndex sf = {};
  compute_scale_factors_l2(*samples, sf, 1, 8, PATH);
  EXPECT_EQ(sf[0][0][2], 3);
  EXPECT_EQ(sf[0][1][2], 3);
  EXPECT_EQ(sf[0][2][2], 8);
  // A silent subband below sblimit gets 62; 63 is for those from sblimit up.
  EXPECT_EQ(sf[0][0][0], 62);
  for (int p = 0; p < 3; ++p)
    for (int sb = 8; sb < 32; ++sb) EXPECT_EQ(sf[0][p][sb], 63);
  EXPECT_EQ(sf[1][0][0], 0);  // channel 1 not processed

  format::FrameHeader h;
  ScaleMax smax = {};
  // With one channel, row 1 keeps this value below sblimit, yet from sblimit up both rows are set
  // to 1e-20.
  smax[1][0] = 7.0;
  scale_maxima_l2(sf, params_of(h, 1, 8), smax);
  EXPECT_EQ(smax[0][2], 1.0);
  EXPECT_EQ(smax[0][0], ScaleFactorTable[62]);
  EXPECT_EQ(smax[1][0], 7.0);
  for (int sb = 8; sb < 32; ++sb) {
    EXPECT_EQ(smax[0][sb], 1e-20);
    EXPECT_EQ(smax[1][sb], 1e-20);
  }
}

TEST(ScaleFactors, Layer1PartZeroAllSubbandsAndMonoLeavesSecondRow) {
  auto arrays = std::make_unique<Arrays>();
  SubbandSamples* samples = &arrays->samples;
  // The peak moves through all twelve time slots, so each one decides an index somewhere. It
  // halves every four subbands: subband 9 peaks at 2.0 / 4 = 0.5, which is index 6.
  for (int sb = 0; sb < 32; ++sb)
    for (int t = 0; t < 12; ++t)
      (*samples)[0][0][t][sb] = (t == sb % 12 ? 2.0 : 0.0) / (1 << (sb / 4));
  SfIndex sf = {};
  compute_scale_factors_l1(*samples, sf, 1, PATH);
  format::FrameHeader h;
  ScaleMax smax = {};
  scale_maxima_l1(sf, params_of(h, 1, 32), smax);
  for (int sb = 0; sb < 32; ++sb) {
    EXPECT_EQ(sf[0][0][sb], 3 * (sb / 4)) << sb;
    EXPECT_EQ(smax[0][sb], ScaleFactorTable[3 * (sb / 4)]) << sb;
    EXPECT_EQ(smax[1][sb], 0.0);
    EXPECT_EQ(sf[0][1][sb], 0);  // parts 1 and 2 untouched
  }
}

TEST(StereoCombining, MidIsHalfTheSumUpToSblimit) {
  auto arrays = std::make_unique<Arrays>();
  SubbandSamples* samples = &arrays->samples;
  MidSamples* mid = &arrays->mid;
  for (int p = 0; p < 3; ++p)
    for (int t = 0; t < 12; ++t)
      for (int sb = 0; sb < 32; ++sb) {
        (*samples)[0][p][t][sb] = 0.1 * sb + t;
        (*samples)[1][p][t][sb] = -0.3 * p + 0.7;
        (*mid)[p][t][sb] = 99.0;
      }
  combine_stereo_l2(*samples, *mid, 27);
  EXPECT_EQ((*mid)[2][11][26], ((0.1 * 26 + 11) + (-0.3 * 2 + 0.7)) * 0.5);
  EXPECT_EQ((*mid)[1][0][27], 99.0);
  combine_stereo_l1(*samples, *mid);
  EXPECT_EQ((*mid)[0][3][31], ((0.1 * 31 + 3) + 0.7) * 0.5);
  EXPECT_EQ((*mid)[1][3][31], 99.0);
}

// The argument is one part's index minus the next part's, so negative means the level falls. Three
// steps, a factor of two, reach the end classes.
TEST(Scfsi, DifferenceClasses) {
  const int expected[][2] = {{-100, 0}, {-3, 0}, {-2, 1}, {-1, 1}, {0, 2},
                             {1, 3},    {2, 3},  {3, 4},  {60, 4}};
  for (const auto& c : expected) EXPECT_EQ(scfsi_class(c[0]), c[1]) << c[0];
}

// Code 0 keeps three factors, 1 shares one between parts 0 and 1, 2 shares one among all, 3 shares
// one between parts 1 and 2. A group takes its smallest index, so no part gets a factor below its
// own: {10, 13, 12} has differences -3 and 1, classes 0 and 3, and ends as {10, 12, 12}.
TEST(Scfsi, PatternsChooseSharedLargestScaleFactor) {
  const struct {
    int in[3];
    int scfsi;
    int out[3];
  } cases[] = {
      {{10, 10, 10}, 2, {10, 10, 10}},  // 111
      {{10, 12, 10}, 2, {10, 10, 10}},  // classes 1, 3: 444
      {{10, 13, 16}, 0, {10, 13, 16}},  // 0, 0: 123
      {{10, 13, 14}, 3, {10, 13, 13}},  // 0, 1: 122
      {{10, 13, 12}, 3, {10, 12, 12}},  // 0, 3: 133
      {{11, 12, 15}, 1, {11, 11, 15}},  // 1, 0: 113
      {{12, 11, 13}, 2, {11, 11, 11}},  // 3, 1: 222
      {{12, 11, 10}, 2, {10, 10, 10}},  // 3, 3: 333
      {{20, 10, 5}, 0, {20, 10, 5}},    // 4, 4: 123
      {{20, 15, 17}, 3, {20, 15, 15}},  // 4, 1: 122
  };
  for (const auto& c : cases) {
    SfIndex sf = {};
    Scfsi scfsi = {};
    for (int p = 0; p < 3; ++p) {
      sf[1][p][4] = c.in[p];
      sf[1][p][9] = 63;
    }
    format::FrameHeader h;
    select_scfsi(sf, scfsi, params_of(h, 2, 8));
    EXPECT_EQ(scfsi[1][4], c.scfsi) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(sf[1][p][4], c.out[p]) << c.in[0] << " " << c.in[1] << " " << c.in[2];
      EXPECT_EQ(sf[1][p][9], 63);  // from sblimit up nothing changes
    }
    EXPECT_EQ(scfsi[1][9], 0);
  }
}
