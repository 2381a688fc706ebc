/*
 * Gathers what went wrong or changed while decoding, then prints it as indented lines. note_frame
 * takes the frames in stream order, comparing each with the one before through last_rate and
 * last_channels; print_damage reads the totals afterwards and prints nothing for a stream without
 * findings.
 */
#include "programs/palvo/damage_report.h"

namespace programs::palvo {
namespace {

using ull = unsigned long long;

}  // namespace

void note_frame(DamageReport& r, const ostrel_frame_info& info) {
  r.crc_failures += info.crc_failed ? 1 : 0;
  if (info.bytes_missing > 0) r.bytes_missing = info.bytes_missing;
  // A last_rate of 0 marks that no frame has been noted yet, so the first one sets the reference
  // and is not a change.
  if (r.last_rate == 0) {
    r.first_rate = info.sample_rate;
    r.first_channels = info.channels;
  } else if (info.sample_rate != r.last_rate || info.channels != r.last_channels) {
    // The list stops at MAX_LISTED entries, so a stream that keeps switching cannot grow it
    // without end; further changes are only counted.
    if (r.changes.size() < MAX_LISTED)
      r.changes.push_back(
          {info.frame_number, r.last_rate, info.sample_rate, r.last_channels, info.channels});
    else
      ++r.unlisted_changes;
  }
  r.last_rate = info.sample_rate;
  r.last_channels = info.channels;
}

void print_damage(std::FILE* out, const DamageReport& r, bool wave) {
  if (r.crc_failures > 0)
    std::fprintf(out, "  %llu frame%s with CRC errors replaced by silence\n",
                 static_cast<ull>(r.crc_failures), r.crc_failures == 1 ? "" : "s");
  if (r.bytes_missing > 0)
    std::fprintf(out, "  last frame cut short by the end of the input: %d bytes missing\n",
                 r.bytes_missing);
  for (const FormatChange& c : r.changes) {
    // One entry can give two lines, when rate and channel count change at the same frame.
    if (c.rate_from != c.rate_to) {
      std::fprintf(out, "  sampling rate changes from %d Hz to %d Hz at frame %llu", c.rate_from,
                   c.rate_to, static_cast<ull>(c.frame));
      if (wave) std::fprintf(out, " (the WAVE header keeps %d Hz)", r.first_rate);
      std::fprintf(out, "\n");
    }
    if (c.channels_from != c.channels_to) {
      std::fprintf(out, "  channel count changes from %d to %d at frame %llu", c.channels_from,
                   c.channels_to, static_cast<ull>(c.frame));
      if (wave) std::fprintf(out, " (the WAVE header keeps %d)", r.first_channels);
      std::fprintf(out, "\n");
    }
  }
  if (r.unlisted_changes > 0)
    std::fprintf(out, "  %llu more changes of sampling rate or channel count\n",
                 static_cast<ull>(r.unlisted_changes));
}

}  // namespace programs::palvo
