#include "decoder/synthesis.h"

namespace decoder {

int synthesize_full(SynthesisState&, const float (&)[32], int, int16_t (&out)[32]) {
  for (int16_t& s : out) s = 0;
  return 0;
}

int synthesize_half(SynthesisState&, const float (&)[32], int, int16_t (&out)[32]) {
  for (int i = 0; i < 16; ++i) out[i] = 0;
  return 0;
}

}  // namespace decoder
