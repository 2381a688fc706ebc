// The encoder's settings rules, shared by the command line and the library's settings check.
#pragma once

#include "format/frame_header.h"

namespace encoder {

inline constexpr int MODEL_1 = 1;  // -Pm, the default
inline constexpr int MODEL_2 = 2;  // -Pa

// The six rates the encoder codes, by one index: 0..2 the MPEG-1 rates of sampling_frequency
// 0..2 (44.1, 48, 32 kHz), 3..5 the low sampling rates of id 0 and sampling_frequency 0..2
// (22.05, 24, 16 kHz). The psychoacoustic models keep their tables by this index.
inline constexpr int RATE_COUNT = 6;
inline constexpr int LSF_RATE_INDEX = 3;  // the first low rate
inline constexpr int RATE_INDEX_HZ[RATE_COUNT] = {
    format::SAMPLE_RATE_HZ[0],     format::SAMPLE_RATE_HZ[1],     format::SAMPLE_RATE_HZ[2],
    format::SAMPLE_RATE_HZ_LSF[0], format::SAMPLE_RATE_HZ_LSF[1], format::SAMPLE_RATE_HZ_LSF[2]};

// The index of a header's id (1, or 0 for a low rate) and sampling_frequency (0..2).
constexpr int rate_index(const format::FrameHeader& header) {
  return header.sampling_frequency + (header.id == format::ID_LSF ? LSF_RATE_INDEX : 0);
}

// Sets the header's id and sampling_frequency to those of rate index 0..5.
void set_rate(format::FrameHeader& header, int rate_index);

// The index of the rate within 200 Hz of `rate_hz` (taken as unsigned, windows inclusive);
// -1 when there is none.
int find_rate_index(long rate_hz);

// The 15 bitrates (kbps, index 0 free format) of the layer (1 or 2) at id 1 (MPEG-1) or 0 (the
// low rates).
const int* bitrate_row(int layer, int id);

// bitrate_index 1..14 of `kbps` in bitrate_row(layer, id); 0 when the row lacks it (free format
// included).
int find_bitrate_index(int layer, int id, long kbps);

// The second bitrate check: at id 1 a mode only allows `kbps` when the layer's row also holds
// the value this returns (twice the bitrate for single channel, half of it for two channels).
// At the low rates every bitrate goes with every mode, and no such check is made.
long mode_check_kbps(int mode, long kbps);

// DAB frames: Layer II at 48 kHz (MPEG-1) or 24 kHz (low rate), no emphasis, CRC forced, the
// frame tail (format/dab_tail.h) in every frame; `xpad_bytes` reserved per frame as
// format::valid_xpad_bytes allows. The bitrate rules are those above.
struct DabSettings {
  bool enabled = false;
  int xpad_bytes = 0;
};

// XPAD_SIZE: not a valid size; TAIL_TOO_LONG: the tail leaves no room for the header, CRC word
// and allocation fields of a frame at this bitrate.
enum class DabRefusal { NONE, LAYER, SAMPLE_RATE, EMPHASIS, XPAD_SIZE, TAIL_TOO_LONG };

// What DAB does not allow in settings that pass the rules above (rate index 0..5, a bitrate of
// the rate's row, mode 0..3, emphasis 0..3), the first found.
DabRefusal dab_refusal(int layer, int rate_index, long bitrate_kbps, int mode, int emphasis,
                       int xpad_bytes);

}  // namespace encoder
