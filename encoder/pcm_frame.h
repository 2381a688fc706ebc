// Placing one frame's interleaved input values into pcm_frame, as the filterbank and the
// psychoacoustic models read them.
#pragma once

#include <cstdint>

#include "encoder/frame_arrays.h"

namespace encoder {

inline constexpr int CARRY_L1 = 64;  // Layer I positions carried over from the previous frame
inline constexpr int NEW_L1 = 384;

// Input values one frame takes: 384 (Layer I) or 1152 (Layer II) per channel.
int frame_values(int layer, int channels);

// Places frame_values(layer, channels) values (channels 1 or 2, alternating when 2) into
// pcm_frame: Layer I after moving positions 384..447 to 0..63, Layer II from position 0. Row 1
// is zero for one channel.
void place_pcm_frame(PcmFrame& pcm_frame, const int16_t* values, int channels, int layer);

}  // namespace encoder
