#include "encoder/bit_allocation.h"

#include <gtest/gtest.h>

#include "core_probes.h"
#include "format/alloc_tables.h"

using namespace encoder;

namespace {

// A header and its derived parameters for one setting.
struct Setting {
  format::FrameHeader header;
  format::CodingParams params;

  Setting(int layer, int mode, int bitrate_index, int sampling_frequency, bool crc = false) {
    header.layer = layer;
    header.mode = mode;
    header.bitrate_index = bitrate_index;
    header.sampling_frequency = sampling_frequency;
    header.has_crc = crc ? 1 : 0;
    params.frame_header = &header;
    format::derive_frame_params(params);
  }
};

void fill(Smr& smr, double value) {
  for (auto& row : smr)
    for (double& v : row) v = value;
}

constexpr int OVERHEAD_L1_MONO = 32 + 4 * 32;
constexpr int OVERHEAD_L1_STEREO = 32 + 4 * 64;

}  // namespace

TEST(BitAllocation, SnrViewsDropThe5And9LevelRows) {
  const double expected[15] = {0.00,  7.00,  16.00, 25.28, 31.59, 37.75, 43.84, 49.89,
                               55.93, 61.96, 67.98, 74.01, 80.03, 86.05, 92.01};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(snr_l1(k), expected[k]) << k;
}

TEST(BitAllocation, RequiredBitsLayer1) {
  Smr smr;
  fill(smr, 10.0);  // index 2 (16 dB) everywhere: 36 sample + 6 scale factor bits
  Setting mono(1, format::MODE_SINGLE, 4, 0);
  EXPECT_EQ(required_bits_l1(smr, mono.params), 32 + 128 + 32 * 42);
  Setting mono_crc(1, format::MODE_SINGLE, 4, 0, true);  // the estimate leaves the CRC out
  EXPECT_EQ(required_bits_l1(smr, mono_crc.params), 32 + 128 + 32 * 42);

  // Joint region with bound 4: the shared index must satisfy both channels (20 dB -> index 3).
  for (int sb = 0; sb < 32; ++sb) smr[1][sb] = 20.0;
  Setting joint(1, format::MODE_JOINT, 6, 0);
  ASSERT_EQ(joint.params.bound, 4);
  EXPECT_EQ(required_bits_l1(smr, joint.params), 32 + 4 * 36 + 4 * (42 + 54) + 28 * (48 + 12));

  // SMR at or below 0 dB needs nothing; an unreachable SMR caps at index 14.
  fill(smr, -3.0);
  smr[0][5] = 200.0;
  EXPECT_EQ(required_bits_l1(smr, mono.params), 32 + 128 + 12 * 15 + 6);
}

TEST(BitAllocation, RequiredBitsLayer2CountsCrcAndScfsi) {
  Setting s(2, format::MODE_STEREO, 10, 0, true);  // 192 kbps 44.1 kHz: table 1, sblimit 30
  ASSERT_EQ(s.params.sblimit, 30);
  Smr smr;
  fill(smr, -1.0);
  Scfsi scfsi = {};
  const int fields = 2 * (3 * 4 + 8 * 4 + 12 * 3 + 7 * 2);
  EXPECT_EQ(required_bits_l2(smr, scfsi, s.params), 32 + 16 + fields);

  // Subband 0 needs 7 dB: entry 1 (3 levels, grouped 5-bit codes), scfsi 2 -> one scale factor;
  // channel 1 needs 11 dB: entry 2 of subband 0 is class 3 (7 levels, 3 x 3 bits), scfsi 0.
  smr[0][0] = 7.0;
  smr[1][0] = 11.0;
  scfsi[0][0] = 2;
  scfsi[1][0] = 0;
  EXPECT_EQ(required_bits_l2(smr, scfsi, s.params),
            32 + 16 + fields + (60 + 2 + 6) + (12 * 3 * 3 + 2 + 18));
  // The estimate never picks the top index: at most 2^nbal - 2.
  smr[0][0] = 500.0;
  const int top_estimate = 12 * 3 * 15;  // entry 14 of subband 0: class 16, 15-bit codes
  EXPECT_EQ(required_bits_l2(smr, scfsi, s.params),
            32 + 16 + fields + (top_estimate + 2 + 6) + (12 * 3 * 3 + 2 + 18));
}

TEST(BitAllocation, EqualSmrServesSubbandsInOrderOneStepAtATime) {
  Setting s(1, format::MODE_STEREO, 6, 0);
  Smr smr;
  fill(smr, 10.0);
  Allocation allocation;
  // Room for three first steps (30 bits each) and 5 spare bits: the fourth does not fit.
  int avail = OVERHEAD_L1_STEREO + 3 * 30 + 5;
  iterate_allocation_l1(smr, allocation, avail, s.params);
  EXPECT_EQ(allocation[0][0], 1);
  EXPECT_EQ(allocation[1][0], 1);
  EXPECT_EQ(allocation[0][1], 1);
  EXPECT_EQ(allocation[1][1], 0);
  EXPECT_EQ(avail, 5);
}

TEST(BitAllocation, StepThatDoesNotFitClosesOnlyItsSubband) {
  Setting s(1, format::MODE_STEREO, 6, 0);
  Smr smr;
  fill(smr, 10.0);
  Allocation allocation;
  // Two first steps, then subband 1's 30-bit first step fails and closes it (and every other
  // empty subband), while subband 0 still gets a 12-bit step.
  int avail = OVERHEAD_L1_STEREO + 2 * 30 + 12 + 7;
  iterate_allocation_l1(smr, allocation, avail, s.params);
  EXPECT_EQ(allocation[0][0], 2);
  EXPECT_EQ(allocation[1][0], 1);
  for (int sb = 1; sb < 32; ++sb) EXPECT_EQ(allocation[0][sb] + allocation[1][sb], 0) << sb;
  EXPECT_EQ(avail, 7);
}

TEST(BitAllocation, Layer1ChargesCrcAndServesNegativeSmr) {
  Setting s(1, format::MODE_SINGLE, 4, 0, true);
  Smr smr;
  fill(smr, -20.0);  // every mnr positive from the start; allocation still goes on
  Allocation allocation;
  int avail = 32 + 16 + 128 + 32 * 30 + 12 * 3 + 1;
  iterate_allocation_l1(smr, allocation, avail, s.params);
  for (int sb = 0; sb < 32; ++sb) EXPECT_EQ(allocation[0][sb], sb < 3 ? 2 : 1) << sb;
  EXPECT_EQ(avail, 1);
}

TEST(BitAllocation, Layer1OnlyServesCandidatesBelowSubbandZeroPlusOneDb) {
  Setting s(1, format::MODE_SINGLE, 4, 0);
  Smr smr;
  fill(smr, 0.0);
  smr[0][0] = 30.0;  // subband 0 is served until its mnr climbs past -1 dB
  Allocation allocation;
  int avail = OVERHEAD_L1_MONO + 30 + 3 * 12 + 30;
  iterate_allocation_l1(smr, allocation, avail, s.params);
  EXPECT_EQ(allocation[0][0], 4);  // 31.59 dB: mnr 1.59, so mnr 0 of subband 1 now qualifies
  EXPECT_EQ(allocation[0][1], 1);
  EXPECT_EQ(allocation[0][2], 0);
  EXPECT_EQ(avail, 0);
}

TEST(BitAllocation, Layer1IndexCapsAt14) {
  Setting s(1, format::MODE_SINGLE, 14, 0);
  Smr smr;
  fill(smr, -1000.0);
  smr[0][0] = 1000.0;
  Allocation allocation;
  int avail = OVERHEAD_L1_MONO + 30 + 13 * 12 + 100;
  iterate_allocation_l1(smr, allocation, avail, s.params);
  EXPECT_EQ(allocation[0][0], 14);
  EXPECT_EQ(avail, 100);  // nothing else lies below mnr[0][0] + 1
}

TEST(BitAllocation, Layer2StepsCostEntryDifferencesAndCapAtTopIndex) {
  Setting s(2, format::MODE_SINGLE, 8, 1);  // 128 kbps mono at 48 kHz: table 0, sblimit 27
  ASSERT_EQ(s.params.sblimit, 27);
  Smr smr;
  fill(smr, -1000.0);
  smr[0][25] = 1000.0;  // nbal 2: classes 1, 2, 17
  Scfsi scfsi = {};
  scfsi[0][25] = 1;  // two scale factors
  Allocation allocation;
  int fields = 3 * 4 + 8 * 4 + 12 * 3 + 4 * 2;
  int avail = 32 + fields + (60 + 2 + 12) + (84 - 60) + (12 * 3 * 16 - 84) + 3;
  iterate_allocation_l2(smr, scfsi, allocation, avail, s.params);
  EXPECT_EQ(allocation[0][25], 3);
  for (int sb = 0; sb < 32; ++sb)
    if (sb != 25) {
      EXPECT_EQ(allocation[0][sb], 0) << sb;
    }
  EXPECT_EQ(avail, 3);
}

TEST(BitAllocation, Layer2EqualSmrOrderAndUnusedBits) {
  Setting s(2, format::MODE_STEREO, 10, 0);
  Smr smr;
  fill(smr, 5.0);
  Scfsi scfsi = {};
  for (auto& row : scfsi)
    for (auto& v : row) v = 2;
  Allocation allocation;
  const int fields = 2 * (3 * 4 + 8 * 4 + 12 * 3 + 7 * 2);
  // Three first steps of 68 bits; 47 spare bits are one short of subband 0's second step
  // (7 levels in 3 x 3 bits minus the grouped 5 bits: 48).
  int avail = 32 + fields + 3 * 68 + 47;
  iterate_allocation_l2(smr, scfsi, allocation, avail, s.params);
  EXPECT_EQ(allocation[0][0], 1);
  EXPECT_EQ(allocation[1][0], 1);
  EXPECT_EQ(allocation[0][1], 1);
  EXPECT_EQ(allocation[1][1], 0);
  EXPECT_EQ(avail, 47);
  for (int sb = 30; sb < 32; ++sb) EXPECT_EQ(allocation[0][sb] + allocation[1][sb], 0);
}

TEST(BitAllocation, JointRegionSharesIndexAndChargesBothScaleFactors) {
  Setting s(2, format::MODE_JOINT, 10, 0);
  s.params.bound = 4;
  Smr smr;
  fill(smr, -1000.0);
  smr[1][10] = 1000.0;  // channel 1 asks; the step is shared
  Scfsi scfsi = {};
  scfsi[0][10] = 0;  // 3 scale factors
  scfsi[1][10] = 2;  // 1 scale factor
  Allocation allocation;
  const int fields = 2 * (3 * 4) + 1 * 4 + 8 * 4 + 12 * 3 + 7 * 2;
  const int first = 12 * 5 + 4 + 6 * 4;  // entry 1: 3 levels grouped; 2 x 2 scfsi bits
  int avail = 32 + fields + first + 1;
  iterate_allocation_l2(smr, scfsi, allocation, avail, s.params);
  EXPECT_EQ(allocation[0][10], 1);
  EXPECT_EQ(allocation[1][10], 1);
  EXPECT_EQ(avail, 1);
}

TEST(BitAllocation, JointStereoDecisionPicksTheHighestBoundThatFits) {
  Smr smr;
  fill(smr, 30.0);
  for (int sb = 0; sb < 32; ++sb) smr[1][sb] = 20.0 + sb * 0.5;
  Setting s(1, format::MODE_JOINT, 6, 0);
  auto required_at = [&](int bound) {
    s.params.bound = bound;
    return required_bits_l1(smr, s.params);
  };
  const int plain = required_at(32);
  const int at[4] = {required_at(4), required_at(8), required_at(12), required_at(16)};
  ASSERT_LT(at[0], at[1]);
  ASSERT_LT(at[2], at[3]);
  ASSERT_LT(at[3], plain);

  struct Case {
    int budget;
    int mode;
    int extension;
    int bound;
  };
  const Case cases[] = {
      {plain, format::MODE_STEREO, 0, 32},    {plain - 1, format::MODE_JOINT, 3, 16},
      {at[3] - 1, format::MODE_JOINT, 2, 12}, {at[2] - 1, format::MODE_JOINT, 1, 8},
      {at[1] - 1, format::MODE_JOINT, 0, 4},  {at[0] - 1, format::MODE_JOINT, 0, 4},
      {1000, format::MODE_JOINT, 0, 4},
  };
  for (const Case& c : cases) {
    s.header.mode = 2;  // whatever the previous frame left
    s.header.mode_extension = 3;
    Allocation allocation;
    int avail = c.budget;
    allocate_bits_l1(smr, allocation, avail, s.params);
    EXPECT_EQ(s.header.mode, c.mode) << c.budget;
    EXPECT_EQ(s.header.mode_extension, c.extension) << c.budget;
    EXPECT_EQ(s.params.bound, c.bound) << c.budget;
    EXPECT_GE(avail, 0) << c.budget;
    for (int sb = c.bound; sb < 32; ++sb) EXPECT_EQ(allocation[0][sb], allocation[1][sb]);
  }
}

TEST(BitAllocation, OtherModesKeepTheirHeader) {
  Setting s(2, format::MODE_DUAL, 10, 0);
  Smr smr;
  fill(smr, 30.0);
  Scfsi scfsi = {};
  Allocation allocation;
  int avail = 1000;
  allocate_bits_l2(smr, scfsi, allocation, avail, s.params);
  EXPECT_EQ(s.header.mode, format::MODE_DUAL);
  EXPECT_EQ(s.params.bound, 30);
}

TEST(BitAllocation, Layer2SmallTableSkipsBoundsAboveSblimit) {
  Setting s(2, format::MODE_JOINT, 4, 1);  // 64 kbps at 48 kHz: 32 per channel, table 2
  ASSERT_EQ(s.params.sblimit, 8);
  Smr smr;
  fill(smr, 40.0);
  Scfsi scfsi = {};
  s.params.bound = 8;
  const int plain = required_bits_l2(smr, scfsi, s.params);
  s.params.bound = 4;
  const int at4 = required_bits_l2(smr, scfsi, s.params);
  ASSERT_LT(at4, plain);
  Allocation allocation;
  int avail = at4;
  allocate_bits_l2(smr, scfsi, allocation, avail, s.params);
  EXPECT_EQ(s.header.mode, format::MODE_JOINT);
  EXPECT_EQ(s.header.mode_extension, 0);
  EXPECT_EQ(s.params.bound, 4);
  avail = plain;
  allocate_bits_l2(smr, scfsi, allocation, avail, s.params);
  EXPECT_EQ(s.header.mode, format::MODE_STEREO);
  EXPECT_EQ(s.params.bound, 8);
}
