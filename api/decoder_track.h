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

// A frame the engine gave (beginning at `offset`): false when it lies wholly before the
// target; else the frame as returned, its PCM trimmed to begin at the target, and counted.
bool take_frame(DecoderTrack& track, int16_t* pcm, ostrel_frame_info& info,
                uint64_t offset) noexcept;

}  // namespace api
