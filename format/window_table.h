// The polyphase window shared by both programs: the standard's analysis window C[i] times 2^21,
// exact integers. The synthesis window is D[i] = 32 x C[i], so 65536 x D[i] is the same integer.
#pragma once

#include <cstdint>

namespace format {

extern const int32_t WINDOW_C_2P21[512];

}  // namespace format
