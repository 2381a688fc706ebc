#include "encoder/quantize.h"

#include <gtest/gtest.h>

#include "cpu_paths.h"
#include "format/alloc_tables.h"
#include "format/frame_header.h"
#include "format/scale_factor_table.h"
#include "reference/quantize_sample.h"
#include "simd/cpu_path.h"

using namespace encoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

struct SampleCase {
  double x;
  int quant_class;
  int n_bits;
  int levels;
  uint32_t code;
};

}  // namespace

TEST(Quantize, SampleCodes) {
  const SampleCase cases[] = {
      {0.0, 0, 1, 3, 1},   // y = B < 0: middle code
      {0.0, 4, 3, 15, 7},  // int(A x T) = int(7.5)
      {0.0, 16, 15, 65535, 32767},
      {-1.0, 0, 1, 3, 0},
      {-1.0, 16, 15, 65535, 0},
      {0.5, 0, 1, 3, 2},
      {-0.5, 0, 1, 3, 0},
      {0.999, 1, 2, 5, 4},  // 5 levels: codes 0..4
      {0.999, 3, 3, 9, 8},
      // +1.0 would be one past the range (3, 5, 7, 9, 15 for the small quantizers).
      {1.0, 0, 1, 3, 2},
      {1.0, 1, 2, 5, 4},
      {1.0, 2, 2, 7, 6},
      {1.0, 3, 3, 9, 8},
      {1.0, 4, 3, 15, 14},
      {1.0, 16, 15, 65535, 65534},
      // Magnitudes beyond 1 (a sample above the largest scale factor) stay in range too.
      {3.0, 5, 4, 31, 30},
      {-3.0, 5, 4, 31, 0},
  };
  for (const SampleCase& c : cases)
    EXPECT_EQ(reference::quantize_sample(c.x, QUANT_A[c.quant_class], QUANT_B[c.quant_class],
                                         c.n_bits, c.levels),
              c.code)
        << "x " << c.x << " class " << c.quant_class;
}

TEST(Quantize, NegativeJustBelowZeroIsNotMasked) {
  // y + 1 rounds to 1.0: the code is T (as for y = 0), not 0 at the far end of the range.
  EXPECT_EQ(reference::quantize_sample(0.0, 1.0, -1e-20, 1, 3), 2u);
  EXPECT_EQ(reference::quantize_sample(0.0, 1.0, -1e-20, 15, 65535), 32768u);
  EXPECT_EQ(reference::quantize_sample(0.0, 1.0, 0.0, 15, 65535), 32768u);
}

TEST(Quantize, CoefficientsFollowTheLevels) {
  const int levels[17] = {3,   5,    7,    9,    15,   31,    63,    127,  255,
                          511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
  for (int q = 0; q < 17; ++q) {
    int power = 1;
    while (power < levels[q]) power *= 2;
    const double a = static_cast<double>(levels[q]) / power;
    EXPECT_NEAR(QUANT_A[q], a, 6e-10) << q;
    EXPECT_NEAR(QUANT_B[q], a - 1.0, 6e-10) << q;
  }
}

namespace {

struct Frame {
  format::FrameHeader header;
  format::CodingParams params;
  SfIndex sf_index{};
  MidSfIndex mid_sf_index{};
  Allocation allocation{};
  SubbandSamples subband_samples{};
  MidSamples mid_samples{};
  Quantized quantized{};

  Frame(int layer, int mode, int bitrate_index) {
    header.layer = layer;
    header.mode = mode;
    header.bitrate_index = bitrate_index;
    params.frame_header = &header;
    format::derive_frame_params(params);
  }
};

}  // namespace

TEST(Quantize, Layer1UsesItsViewAndTheMidSignalInTheJointRegion) {
  static Frame f(1, format::MODE_JOINT, 6);
  f.params.bound = 8;
  f.allocation[0][2] = 2;  // 7 levels: A 0.875, 2 bits below the top bit
  f.allocation[1][2] = 14;
  f.sf_index[0][0][2] = 3;  // 1.0
  f.sf_index[1][0][2] = 6;  // 0.5
  f.allocation[0][20] = f.allocation[1][20] = 1;
  f.mid_sf_index[0][20] = 0;  // 2.0
  f.sf_index[0][0][20] = 62;  // not used for the shared code
  for (int t = 0; t < 12; ++t) {
    f.subband_samples[0][0][t][2] = 0.5;
    f.subband_samples[1][0][t][2] = -0.25;
    f.subband_samples[0][0][t][20] = -1.0;
    f.mid_samples[0][t][20] = 1.0;
    f.quantized[1][0][t][20] = 77;  // channel 1 is left alone in the joint region
  }
  quantize_subbands_l1(f.sf_index, f.subband_samples, f.mid_sf_index, f.mid_samples, f.allocation,
                       f.quantized, f.params, PATH);
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(f.quantized[0][0][t][2], 5u);     // y = 0.3125: 4 + int(1.25)
    EXPECT_EQ(f.quantized[1][0][t][2], 8191u);  // x = -0.5 with 32767 levels
    EXPECT_EQ(f.quantized[0][0][t][20], 2u);    // mid 1.0 / 2.0 = 0.5 with 3 levels: y = 0.125
    EXPECT_EQ(f.quantized[1][0][t][20], 77u);
  }
}

TEST(Quantize, Layer2UsesTheEntryOfEachPart) {
  static Frame f(2, format::MODE_STEREO, 10);               // table 1
  f.allocation[1][4] = 2;                                   // subband 4 entry 2: 5 levels, n = 2
  for (int p = 0; p < 3; ++p) f.sf_index[1][p][4] = 3 * p;  // 2.0, 1.0, 0.5
  for (int p = 0; p < 3; ++p)
    for (int t = 0; t < 12; ++t) f.subband_samples[1][p][t][4] = 0.5;
  quantize_subbands_l2(f.sf_index, f.subband_samples, f.mid_sf_index, f.mid_samples, f.allocation,
                       f.quantized, f.params, PATH);
  // x = 0.25, 0.5, 1.0: y = -0.21875 -> int(3.125) = 3; y = -0.0625 -> 3; y = 0.25 -> 4 + 1,
  // past the range, so the largest code 4.
  const uint32_t expected[3] = {3, 3, 4};
  for (int p = 0; p < 3; ++p)
    for (int t = 0; t < 12; ++t) EXPECT_EQ(f.quantized[1][p][t][4], expected[p]) << p;
  EXPECT_EQ(f.quantized[0][0][0][4], 0u);
}

TEST(Quantize, SubbandsInLanesGiveEachSampleItsOwnCodeOnEveryPath) {
  for (const simd::CpuPath path : testing_support::cpu_paths()) {
    // Every Layer II class in a joint-stereo frame, samples from far below to far above their
    // scale factor and the values at the edges of the halves; every code must be the one
    // quantize_sample gives, and every uncoded entry keep its contents.
    static Frame f(2, format::MODE_JOINT, 14);
    f.params.bound = 12;
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 1e-20, -1e-20, 2.5, -2.5, 0.999999, -0.999999};
    uint32_t seed = 7;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    const format::AllocTable& table = *f.params.alloc_table;
    for (int sb = 0; sb < f.params.sblimit; ++sb)
      for (int ch = 0; ch < 2; ++ch) {
        const int top_index = (1 << table.entry[sb][0].code_bits) - 1;
        f.allocation[ch][sb] = static_cast<uint8_t>(next() % (top_index + 1));
        for (int p = 0; p < 3; ++p) {
          f.sf_index[ch][p][sb] = static_cast<int>(next() % 63);
          f.mid_sf_index[p][sb] = static_cast<int>(next() % 63);
          for (int t = 0; t < 12; ++t) {
            const uint32_t r = next();
            const double sf = format::ScaleFactorTable[f.sf_index[ch][p][sb]];
            f.subband_samples[ch][p][t][sb] =
                r % 5 == 0 ? edges[r % 10] * sf : ((r % 4001) / 1000.0 - 2.0) * sf;
            f.mid_samples[p][t][sb] = ((next() % 3001) / 1000.0 - 1.5);
          }
        }
      }
    for (auto& channel : f.quantized)
      for (auto& part : channel)
        for (auto& time : part)
          for (uint32_t& code : time) code = 99999;
    quantize_subbands_l2(f.sf_index, f.subband_samples, f.mid_sf_index, f.mid_samples, f.allocation,
                         f.quantized, f.params, path);
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < 2; ++ch)
        for (int p = 0; p < 3; ++p)
          for (int t = 0; t < 12; ++t) {
            const bool joint = sb >= f.params.bound;
            uint32_t expected = 99999;
            if (sb < f.params.sblimit && f.allocation[ch][sb] != 0 && (ch == 0 || !joint)) {
              const format::AllocEntry& e = table.entry[sb][f.allocation[ch][sb]];
              int n = 0;
              while ((2 << n) <= e.levels) ++n;
              const double sample =
                  joint ? f.mid_samples[p][t][sb] : f.subband_samples[ch][p][t][sb];
              const double sf =
                  format::ScaleFactorTable[joint ? f.mid_sf_index[p][sb] : f.sf_index[ch][p][sb]];
              expected = reference::quantize_sample(sample / sf, QUANT_A[e.quant_class],
                                                    QUANT_B[e.quant_class], n, e.levels);
            }
            ASSERT_EQ(f.quantized[ch][p][t][sb], expected)
                << sb << " " << ch << " " << p << " " << t;
          }
  }
}
