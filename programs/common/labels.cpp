/*
 * Builds the console's music specs line from numeric stream parameters, with print_music_specs
 * writing the text that music_specs returns.
 */
#include "programs/common/labels.h"

namespace programs {
namespace {

constexpr const char* LAYER_LABELS[3] = {"I", "II", "III"};
constexpr const char* MODE_LABELS[4] = {"stereo", "joint-stereo", "dual-channel", "single-channel"};

}  // namespace

const char* layer_label(int layer) {
  // The range test comes before the table lookup, so layer 0 or 4 never indexes LAYER_LABELS.
  return layer >= 1 && layer <= 3 ? LAYER_LABELS[layer - 1] : "reserved";
}

// The mask keeps the index within 0 to 3: mode 5 gives 1, joint-stereo.
const char* mode_label(int mode) { return MODE_LABELS[mode & 3]; }

std::string music_specs(int layer, int mode, int bitrate_kbps, int rate_hz) {
  char line[128];
  std::snprintf(line, sizeof line, "  music specs: layer%s, %s, %dkbps, %5lukHz\n",
                layer_label(layer), mode_label(mode), bitrate_kbps,
                static_cast<unsigned long>(rate_hz));
  return line;
}

void print_music_specs(int layer, int mode, int bitrate_kbps, int rate_hz, std::FILE* stream) {
  std::fputs(music_specs(layer, mode, bitrate_kbps, rate_hz).c_str(), stream);
}

}  // namespace programs
