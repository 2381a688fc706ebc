// How far back a frame's coding reaches. Every stage's memory is a bounded window of earlier
// input: a frame's bits depend only on its own samples, the LOOK_BACK samples before them and
// the padding decision. So an encoder started fresh warm_up_frames before a frame, with the
// pacing state the whole run had there, writes that frame and every later one exactly as the
// whole run does.
#pragma once

#include "encoder/analysis.h"
#include "encoder/pcm_frame.h"
#include "encoder/psycho1/psycho_model1.h"
#include "format/frame_header.h"

namespace encoder {

// The filterbank's ring: the first step of a frame windows its 32 new samples with the 480
// before them.
inline constexpr int ANALYSIS_LOOK_BACK = ANALYSIS_TAPS - 32;

// Model 1 keeps a ring of its FFT input: whatever it holds beyond the frame's new samples.
inline constexpr int MODEL1_LOOK_BACK_L1 = Model1State::RING_SIZE_L1 - NEW_L1;
inline constexpr int MODEL1_LOOK_BACK_L2 = Model1State::RING_SIZE_L2 - format::SAMPLES_PER_FRAME_L2;

// Model 2 predicts each block's spectrum from the two blocks before it, so a frame reaches back
// to the start of the window of its first block's second predecessor. Layer II: blocks of 576
// new samples in a 1056-sample window whose first 1024 are transformed, two per frame; the
// frame's first block starts 480 samples before the frame, its predecessors 576 and 1152 earlier.
// Layer I: one block per frame of 384 new samples (and the 64 carried over before them) in a
// 1024-sample window that reaches 640 samples before the frame; its predecessors start 384 and
// 768 samples earlier.
inline constexpr int MODEL2_LOOK_BACK_L2 = 480 + 2 * 576;
inline constexpr int MODEL2_LOOK_BACK_L1 = 640 + 2 * NEW_L1;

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
