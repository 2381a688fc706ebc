// Where the frames a decoder returned lie, for its seeks: every 16th frame's byte offset and
// first sample, and the earliest frame a fresh decoder must start from to have, at that frame,
// the whole decode's synthesis history (the last 16 sample times each channel wrote).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/synthesis.h"
#include "ostrel/decoder.h"

namespace api {

class SeekIndex {
 public:
  // Where a seek starts feeding and decoding, and the stream position there.
  struct Start {
    uint64_t offset = 0;  // 0 with frame 0: a decoder's own start, leading tags and all
    uint64_t frame = 0;
    uint64_t sample = 0;
  };

  // Keeps room for the points of the frames that `fed_end` bytes can hold, so that noting a
  // frame never allocates (std::bad_alloc).
  void reserve_for(uint64_t fed_end);
  // A frame returned, in stream order (frames already known, after a seek back, change
  // nothing).
  void note(const ostrel_frame_info& info, uint64_t offset) noexcept;
  // The start for a seek to `sample`.
  Start start_for(uint64_t sample) const noexcept;

 private:
  static constexpr int HISTORY_STEPS = decoder::HISTORY_STEPS;
  static constexpr uint64_t SPACING = 16;  // frames per point
  static constexpr uint64_t NEVER = UINT64_MAX;
  struct Point {
    uint64_t offset, sample;
    uint64_t warm_frame;  // the latest frame a fresh decoder may start from for this one
  };
  std::vector<Point> points_;  // frames 0, 16, 32...
  uint64_t next_frame_ = 0;    // the first frame not noted yet
  uint64_t next_sample_ = 0;
  uint64_t steps_ = 0;  // sample times synthesized
  // The frame that last wrote each history slot (sample time mod 16) of each channel.
  uint64_t writer_[2][HISTORY_STEPS] = {};
  bool written_[2][HISTORY_STEPS] = {};
};

}  // namespace api
