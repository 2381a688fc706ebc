#include "reference/quantize_sample.h"

namespace reference {

uint32_t quantize_sample(double x, double a, double b, int n_bits, int levels) {
  const double y = x * a + b;
  const double top = static_cast<double>(uint32_t{1} << n_bits);
  const uint32_t largest = static_cast<uint32_t>(levels - 1);
  if (y >= 0.0) {
    const double scaled = y * top;
    // +1.0 (or beyond) would land past the quantizer's range: its largest code instead.
    if (scaled >= top) return largest;
    const uint32_t code = static_cast<uint32_t>(scaled) + (uint32_t{1} << n_bits);
    return code < largest ? code : largest;
  }
  // Unmasked: a y just below 0 whose y + 1 rounds to 1.0 gives T, as y = 0 does.
  const double scaled = (y + 1.0) * top;
  if (!(scaled > 0.0)) return 0;  // below -1 truncation would leave the range
  return static_cast<uint32_t>(scaled);
}

}  // namespace reference
