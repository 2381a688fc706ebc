// How both programs name a stream's layer and mode on the console.
#pragma once

#include <cstdio>
#include <string>

namespace programs {

// "I", "II", "III" for layers 1..3; "reserved" for anything else.
const char* layer_label(int layer);

// "stereo", "joint-stereo", "dual-channel", "single-channel" by the mode's low two bits.
const char* mode_label(int mode);

// "  music specs: layer%s, %s, %dkbps, %5lukHz\n": the labels of `layer` and `mode`, the
// bitrate and the rate in Hz; printed on `stream`, which the caller flushes.
std::string music_specs(int layer, int mode, int bitrate_kbps, int rate_hz);
void print_music_specs(int layer, int mode, int bitrate_kbps, int rate_hz, std::FILE* stream);

}  // namespace programs
