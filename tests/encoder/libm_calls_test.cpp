#include "encoder/libm_calls.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace encoder {
namespace {

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// The models' calls must give the standard functions' doubles, over the arguments they pass:
// levels in dB tenths for pow(10, x), powers and scale factors for log10, spectrum lines for atan2.
TEST(LibmCalls, SameDoublesAsTheStandardFunctions) {
  std::mt19937_64 rng(20261220);
  std::uniform_real_distribution<double> tenth_db(-40.0, 40.0), exponent(-1074.0, 1023.0),
      line(-1e6, 1e6);
  std::vector<double> pows{-1e300, -2000.0, -400.0, -20.0, -0.0, 0.0, 9.0309, 30.0, 400.0};
  std::vector<double> logs{0.0,
                           std::numeric_limits<double>::denorm_min(),
                           1e-20,
                           0.5,
                           1.0,
                           32768.0,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity()};
  std::vector<std::pair<double, double>> angles{{0.0, 0.0},     {-0.0, 0.0}, {0.0, -0.0},
                                                {1.0, 0.0},     {0.0, -1.0}, {-1e-300, 1e300},
                                                {1e300, 1e-300}};
  for (int i = 0; i < 200000; ++i) {
    pows.push_back(tenth_db(rng));
    logs.push_back(std::exp2(exponent(rng)));
    angles.emplace_back(line(rng), line(rng));
  }
  for (double x : pows) ASSERT_EQ(bits(libm_pow(10.0, x)), bits(std::pow(10.0, x))) << x;
  for (double x : logs) ASSERT_EQ(bits(libm_log10(x)), bits(std::log10(x))) << x;
  for (auto [y, x] : angles)
    ASSERT_EQ(bits(libm_atan2(y, x)), bits(std::atan2(y, x))) << y << ' ' << x;
}

}  // namespace
}  // namespace encoder
