// The damage a decode met, told after the summary: frames whose CRC failed, a last frame cut
// short, and every change of sampling rate or channel count, which the output's header cannot
// follow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ostrel/decoder.h"

namespace programs::palvo {

struct FormatChange {
  uint64_t frame;
  int rate_from, rate_to, channels_from, channels_to;
};

struct DamageReport {
  uint64_t crc_failures = 0;               // frames replaced because their CRC word did not match
  int bytes_missing = 0;                   // of the last frame, cut short by the end of the input
  int first_rate = 0, first_channels = 0;  // what the WAVE header keeps
  int last_rate = 0, last_channels = 0;
  std::vector<FormatChange> changes;  // the first MAX_LISTED
  uint64_t unlisted_changes = 0;
};

// Changes listed one line each; a stream that changes more often gets one line for the rest.
inline constexpr std::size_t MAX_LISTED = 16;

void note_frame(DamageReport& report, const ostrel_frame_info& info);

// The report's lines, none for a clean stream; `wave` says whether a WAVE header was written.
void print_damage(std::FILE* console, const DamageReport& report, bool wave);

}  // namespace programs::palvo
