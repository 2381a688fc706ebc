/*
 * Splits interleaved input values into one row per channel, keeping the end of the previous frame
 * in front for Layer I.
 */
#include "encoder/pcm_frame.h"

namespace encoder {

int frame_values(int layer, int channels) {
  return (layer == 1 ? NEW_L1 : PCM_FRAME_SAMPLES) * channels;
}

void place_pcm_frame(PcmFrame& pcm, const int16_t* v, int channels, int layer) {
  const int per_channel = layer == 1 ? NEW_L1 : PCM_FRAME_SAMPLES;
  const int first = layer == 1 ? CARRY_L1 : 0;
  if (layer == 1)
    for (int j = 0; j < CARRY_L1; ++j) {
      // Must run before the new values are placed: they fill 64..447 and would overwrite the
      // 384..447 being carried.
      pcm[0][j] = pcm[0][j + NEW_L1];
      pcm[1][j] = channels == 2 ? pcm[1][j + NEW_L1] : 0;
    }
  for (int j = 0; j < per_channel; ++j) {
    if (channels == 2) {
      pcm[0][first + j] = v[2 * j];
      pcm[1][first + j] = v[2 * j + 1];
    } else {
      pcm[0][first + j] = v[j];
      pcm[1][first + j] = 0;
    }
  }
}

}  // namespace encoder
