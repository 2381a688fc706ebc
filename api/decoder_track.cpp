/*
 * Decides which decoded frames the caller sees after a seek, and counts those. Every frame goes to
 * the seek index and moves the position on; it is then dropped, trimmed to the target or passed
 * whole, and only the last two reach the statistics.
 */
#include "api/decoder_track.h"

#include <algorithm>

namespace api {

void restart_track(DecoderTrack& t, const SeekIndex::Start& start, uint64_t target) {
  t.stats = ostrel_decoder_stats{};
  t.last_rate = t.last_channels = 0;
  // The caller feeds from this offset next, so the count resumes there; the index is kept.
  t.fed_end = start.offset;
  t.position = start.sample;
  t.target = target;
}

int64_t take_frame_info(DecoderTrack& t, ostrel_frame_info& info, uint64_t offset) noexcept {
  // Must precede the trimming, as the index adds up whole frame lengths.
  t.index.note(info, offset);
  const uint64_t first = t.position;
  const auto n = static_cast<uint64_t>(info.samples_per_channel);
  t.position += n;
  uint64_t cut = 0;
  if (first < t.target) {
    if (t.position <= t.target) return -1;
    // From 4608 with 1152 samples and target 5000, 392 are cut and 760 remain.
    cut = t.target - first;
    info.samples_per_channel = static_cast<int>(n - cut);
  }
  ostrel_decoder_stats& s = t.stats;
  ++s.frames;
  s.crc_failures += info.crc_failed ? 1 : 0;
  if (info.bytes_missing > 0) {
    ++s.cut_short;
    s.bytes_missing += static_cast<uint64_t>(info.bytes_missing);
  }
  if (t.last_rate != 0) {
    const bool rate = info.sample_rate != t.last_rate;
    const bool channels = info.channels != t.last_channels;
    s.rate_changes += rate ? 1 : 0;
    s.channel_changes += channels ? 1 : 0;
    s.format_changes += rate || channels ? 1 : 0;
  }
  t.last_rate = info.sample_rate;
  t.last_channels = info.channels;
  return static_cast<int64_t>(cut);
}

bool take_frame(DecoderTrack& t, int16_t* pcm, ostrel_frame_info& info, uint64_t offset) noexcept {
  const int64_t cut = take_frame_info(t, info, offset);
  if (cut < 0) return false;
  // Moved down within the frame: the copy runs forward, so the overlap is safe.
  const int16_t* from = pcm + cut * info.channels;
  if (cut > 0) std::copy(from, from + info.samples_per_channel * info.channels, pcm);
  return true;
}

}  // namespace api
