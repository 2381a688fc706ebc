// What the C decoder keeps about the frames it returns, whatever its engine: the counts of
// damage (ostrel_decoder_stats), the seek index, and a seek's target, before which frames are
// dropped and the first one after trimmed.
#pragma once

#include <cstdint>

#include "api/seek_index.h"
#include "ostrel/decoder.h"

namespace api {

struct DecoderTrack {
  SeekIndex index;
  ostrel_decoder_stats stats{};
  int last_rate = 0, last_channels = 0;  // of the last frame counted; 0 before the first
  uint64_t fed_end = 0;                  // where the bytes fed so far end, counted as feed_from is
  uint64_t position = 0;                 // the first sample of the next frame
  uint64_t target = 0;                   // the seek's target: frames before it are not returned
};

// Counts afresh from a start: the first frame, or a seek's.
void restart_track(DecoderTrack& track, const SeekIndex::Start& start, uint64_t target);

// A frame the engine gave (beginning at `offset`): -1 when it lies wholly before the target;
// else the frame as returned, counted, with the sample frames to leave out at its start (its
// info already trimmed to begin at the target).
int64_t take_frame_info(DecoderTrack& track, ostrel_frame_info& info, uint64_t offset) noexcept;

// take_frame_info for a frame whose samples are at `pcm`: false when it lies wholly before the
// target; else its PCM trimmed in place.
bool take_frame(DecoderTrack& track, int16_t* pcm, ostrel_frame_info& info,
                uint64_t offset) noexcept;

}  // namespace api
