#include "encoder/quantize.h"

namespace encoder {

uint32_t quantize_sample(double x, double a, double b, int n_bits, int levels) {
  const double y = x * a + b;
  const double top = static_cast<double>(uint32_t{1} << n_bits);
  uint32_t code;
  if (y >= 0.0)
    code = static_cast<uint32_t>(y * top) | (uint32_t{1} << n_bits);
  else
    code = static_cast<uint32_t>((y + 1.0) * top);
  const uint32_t largest = static_cast<uint32_t>(levels - 1);
  return code > largest ? largest : code;
}

void quantize_subbands_l1(const SfIndex&, const SubbandSamples&, const MidSfIndex&,
                          const MidSamples&, const Allocation&, Quantized&,
                          const format::CodingParams&) {}

void quantize_subbands_l2(const SfIndex&, const SubbandSamples&, const MidSfIndex&,
                          const MidSamples&, const Allocation&, Quantized&,
                          const format::CodingParams&) {}

}  // namespace encoder
