// The encoder's settings rules, shared by the command line and the library's settings check.
#pragma once

namespace encoder {

inline constexpr int MODEL_1 = 1;  // -Pm, the default
inline constexpr int MODEL_2 = 2;  // -Pa

// bitrate_index 1..14 of `kbps` in the layer's (1 or 2) row; 0 when the row lacks it (free
// format included).
int find_bitrate_index(int layer, long kbps);

// sampling_frequency 0..2 for 43900..44300, 47800..48200, 31800..32200 Hz (the value taken as
// unsigned); -1 otherwise.
int find_sampling_index(long rate_hz);

// The second bitrate check: a mode only allows `kbps` when the layer's row also holds the value
// this returns (twice the bitrate for single channel, half of it for two channels).
long mode_check_kbps(int mode, long kbps);

}  // namespace encoder
