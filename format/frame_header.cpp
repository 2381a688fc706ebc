/*
 * Derives the channel count, subband limit, bound and Layer II table from raw header fields.
 * derive_frame_params sets the channel count first, because select_alloc_table divides the bitrate
 * by it. The lookups give 0 for an index outside their tables, so a reserved field passes on as a
 * zero bitrate or rate.
 */
#include "format/frame_header.h"

#include "format/alloc_tables.h"

namespace format {

int bitrate_kbps(const FrameHeader& header) {
  if (header.layer < 1 || header.layer > 3) return 0;
  if (header.bitrate_index < 0 || header.bitrate_index > 14) return 0;
  return BITRATE_KBPS[header.layer - 1][header.bitrate_index];
}

double sample_rate_khz(const FrameHeader& header) {
  const int i = header.sampling_frequency;
  return i >= 0 && i < 4 ? SAMPLE_RATE_KHZ[i] : 0.0;
}

int sample_rate_hz(const FrameHeader& header) {
  const int i = header.sampling_frequency;
  return i >= 0 && i < 4 ? SAMPLE_RATE_HZ[i] : 0;
}

int select_alloc_table(CodingParams& params) {
  const int per_channel = bitrate_kbps(*params.frame_header) / params.channels;
  const int rate = static_cast<int>(sample_rate_khz(*params.frame_header));
  int table;
  // The rate is cut to whole kHz, so 44.1 compares as 44. For example, 192 kbps in two channels
  // gives 96 each: table 0 at 48 kHz, table 1 at 44.1.
  if ((rate == 48 && per_channel >= 56) || (per_channel >= 56 && per_channel <= 80))
    table = 0;
  else if (rate != 48 && per_channel >= 96)
    table = 1;
  else if (rate == 32 || per_channel > 48)
    table = 3;
  else
    table = 2;
  params.alloc_table = &load_alloc_tables()[table];
  params.alloc_bytes = &alloc_bytes(table);
  return ALLOC_SBLIMIT[table];
}

void derive_frame_params(CodingParams& params) {
  const FrameHeader& header = *params.frame_header;
  params.requested_mode = header.mode;
  params.channels = header.mode == MODE_SINGLE ? 1 : 2;
  params.sblimit = header.layer == 2 ? select_alloc_table(params) : SUBBANDS;
  // Layer 4 would index past the three rows of JOINT_BOUND, so it takes sblimit instead.
  const bool known_layer = header.layer >= 1 && header.layer <= 3;
  params.bound = header.mode == MODE_JOINT && known_layer
                     ? JOINT_BOUND[header.layer - 1][header.mode_extension & 3]
                     : params.sblimit;
}

}  // namespace format
