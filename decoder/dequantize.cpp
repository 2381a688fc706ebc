#include "decoder/dequantize.h"

namespace decoder {

void dequantize_l1(const uint8_t (&)[2][32], const uint8_t (&)[2][3][32],
                   const uint16_t (&)[2][3][32], float (&subband_values)[2][3][32],
                   const format::CodingParams&, int) {
  for (auto& channel : subband_values)
    for (float& v : channel[0]) v = 0.0f;
}

void dequantize_l2(const uint8_t (&)[2][32], const uint8_t (&)[2][3][32],
                   const uint16_t (&)[2][3][32], float (&subband_values)[2][3][32],
                   const format::CodingParams&, int, int) {
  for (auto& channel : subband_values)
    for (auto& row : channel)
      for (float& v : row) v = 0.0f;
}

}  // namespace decoder
