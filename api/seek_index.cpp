/*
 * Records where every SPACING-th frame begins, so that a seek can restart near its target. Frames
 * must be noted in order, with room reserved beforehand. Each point also keeps the oldest frame
 * whose synthesis output still matters there, and a lookup goes back to a point at or before it.
 */
#include "api/seek_index.h"

#include <algorithm>

namespace api {
namespace {

// The shortest frame a valid header gives: Layer III at 8 kbit/s and 24 kHz.
constexpr uint64_t SHORTEST_FRAME = 24;

int synthesis_steps(const ostrel_frame_info& info) {
  // A frame that failed its CRC adds no steps, so older writers stay in the history and the
  // warm-up reaches further back.
  if (info.crc_failed || info.samples_per_channel == 0) return 0;
  return info.layer == 1 ? 12 : info.layer == 2 ? 36 : 0;
}

}  // namespace

void SeekIndex::reserve_for(uint64_t fed_end) {
  const uint64_t frames = fed_end / SHORTEST_FRAME + 1;
  const auto needed = static_cast<std::size_t>(frames / SPACING + 1);
  // At least doubling keeps many small feeds from copying the points each time.
  if (points_.capacity() < needed) points_.reserve(std::max(needed, 2 * points_.capacity()));
}

void SeekIndex::note(const ostrel_frame_info& info, uint64_t offset) noexcept {
  // Frames replayed after a seek back are already indexed.
  if (info.frame_number != next_frame_) return;
  if (next_frame_ % SPACING == 0) {
    if (points_.size() == points_.capacity()) return;  // cannot happen: reserve_for kept room
    uint64_t warm = next_frame_;
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < HISTORY_STEPS; ++s)
        if (written_[c][s]) warm = std::min(warm, writer_[c][s]);
    points_.push_back({offset, next_sample_, warm});
  }
  const int steps = synthesis_steps(info);
  // Earlier steps would only be overwritten within the same frame.
  for (int s = std::max(0, steps - HISTORY_STEPS); s < steps; ++s) {
    const auto slot = static_cast<std::size_t>((steps_ + static_cast<uint64_t>(s)) % HISTORY_STEPS);
    for (int c = 0; c < info.channels; ++c) {
      writer_[c][slot] = next_frame_;
      written_[c][slot] = true;
    }
  }
  steps_ += static_cast<uint64_t>(steps);
  next_sample_ += static_cast<uint64_t>(info.samples_per_channel);
  ++next_frame_;
}

SeekIndex::Start SeekIndex::start_for(uint64_t sample) const noexcept {
  // The last point at or before the target, then the point at or before its warm-up frame.
  const auto after = std::upper_bound(points_.begin(), points_.end(), sample,
                                      [](uint64_t s, const Point& p) { return s < p.sample; });
  if (after == points_.begin()) return {};
  // Point i belongs to frame i * SPACING, so division finds it.
  const std::size_t from = static_cast<std::size_t>(std::prev(after)->warm_frame / SPACING);
  if (from == 0) return {};
  const Point& p = points_[from];
  return {p.offset, from * SPACING, p.sample};
}

}  // namespace api
