#include "encoder/quantize.h"

#include <gtest/gtest.h>

using namespace encoder;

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
      {0.0, 0, 1, 3, 1},          // y = B < 0: middle code
      {0.0, 4, 3, 15, 7},         // int(A x T) = int(7.5)
      {0.0, 16, 15, 65535, 32767},
      {-1.0, 0, 1, 3, 0},
      {-1.0, 16, 15, 65535, 0},
      {0.5, 0, 1, 3, 2},
      {-0.5, 0, 1, 3, 0},
      {0.999, 1, 2, 5, 4},        // 5 levels: codes 0..4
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
    EXPECT_EQ(quantize_sample(c.x, QUANT_A[c.quant_class], QUANT_B[c.quant_class], c.n_bits,
                              c.levels),
              c.code)
        << "x " << c.x << " class " << c.quant_class;
}

TEST(Quantize, NegativeJustBelowZeroIsNotMasked) {
  // y + 1 rounds to 1.0: the code is T (as for y = 0), not 0 at the far end of the range.
  EXPECT_EQ(quantize_sample(0.0, 1.0, -1e-20, 1, 3), 2u);
  EXPECT_EQ(quantize_sample(0.0, 1.0, -1e-20, 15, 65535), 32768u);
  EXPECT_EQ(quantize_sample(0.0, 1.0, 0.0, 15, 65535), 32768u);
}

TEST(Quantize, CoefficientsFollowTheLevels) {
  const int levels[17] = {3,   5,    7,    9,    15,   31,   63,    127,  255,
                          511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
  for (int q = 0; q < 17; ++q) {
    int power = 1;
    while (power < levels[q]) power *= 2;
    const double a = static_cast<double>(levels[q]) / power;
    EXPECT_NEAR(QUANT_A[q], a, 6e-10) << q;
    EXPECT_NEAR(QUANT_B[q], a - 1.0, 6e-10) << q;
  }
}
