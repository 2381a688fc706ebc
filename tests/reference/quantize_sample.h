// One sample's quantization as a plain branch per case: what the encoder's quantizer lanes are
// checked against.
#pragma once

#include <cstdint>

namespace reference {

// Code of one normalised sample x (nominally -1 <= x <= 1) for a quantizer with coefficients
// a, b, `levels` levels and n_bits = ceil(log2 levels) - 1 bits below the top bit. x = +1.0
// (and anything that would land beyond the range) gives the largest valid code, levels - 1.
uint32_t quantize_sample(double x, double a, double b, int n_bits, int levels);

}  // namespace reference
