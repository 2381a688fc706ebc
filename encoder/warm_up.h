// How far back a frame's coding reaches. Every stage's memory is a bounded window of earlier
// input: a frame's bits depend only on its own samples, the LOOK_BACK samples before them and
// the padding decision. So an encoder started fresh warm_up_frames before a frame, with the
// pacing state the whole run had there, writes that frame and every later one exactly as the
// whole run does.
#pragma once

#include "encoder/analysis.h"
#include "encoder/pcm_frame.h"
#include "encoder/psycho1/psycho_model1.h"
#include "encoder/psycho2/model2_tables.h"
#include "format/frame_header.h"

namespace encoder {

// The filterbank's ring: the first step of a frame windows its 32 new samples (one per
// subband) with the 480 before them.
inline constexpr int ANALYSIS_LOOK_BACK = ANALYSIS_TAPS - format::SUBBANDS;

// Model 1 keeps a ring of its FFT input: whatever it holds beyond the frame's new samples.
inline constexpr int MODEL1_LOOK_BACK_L1 = Model1State::RING_SIZE_L1 - NEW_L1;
inline constexpr int MODEL1_LOOK_BACK_L2 = Model1State::RING_SIZE_L2 - format::SAMPLES_PER_FRAME_L2;

// Model 2 predicts each block's spectrum from the blocks before it, so a frame reaches back to
// the start of the window of its first block's earliest predecessor: a window starts
// buffer_length - advance samples before its block's new ones (Layer I's carried-over samples
// included), and each predecessor one advance earlier.
constexpr int model2_look_back(const Model2Blocks& b) {
  return b.buffer_length - b.advance + MODEL2_PREDICTED_FROM * b.advance;
}
inline constexpr int MODEL2_LOOK_BACK_L1 = model2_look_back(MODEL2_BLOCKS_L1);
inline constexpr int MODEL2_LOOK_BACK_L2 = model2_look_back(MODEL2_BLOCKS_L2);
static_assert(MODEL2_BLOCKS_L1.advance == NEW_L1 &&
              MODEL2_BLOCKS_L2.advance * 2 == format::SAMPLES_PER_FRAME_L2);

// Frames to encode, and drop, before a frame so that it comes out as in the whole run: the
// look-back of the layer's (1 or 2) stages with the model (1 or 2), in whole frames.
constexpr int warm_up_frames(int layer, int model) {
  const int per_frame = layer == 1 ? NEW_L1 : format::SAMPLES_PER_FRAME_L2;
  const int model_back = layer == 1 ? (model == 1 ? MODEL1_LOOK_BACK_L1 : MODEL2_LOOK_BACK_L1)
                                    : (model == 1 ? MODEL1_LOOK_BACK_L2 : MODEL2_LOOK_BACK_L2);
  const int back = model_back > ANALYSIS_LOOK_BACK ? model_back : ANALYSIS_LOOK_BACK;
  return (back + per_frame - 1) / per_frame;
}

static_assert(warm_up_frames(2, 1) == 1 && warm_up_frames(2, 2) == 2);
static_assert(warm_up_frames(1, 1) == 2 && warm_up_frames(1, 2) == 4);

}  // namespace encoder
