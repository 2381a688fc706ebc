#include "encoder/settings.h"

#include "format/frame_header.h"

namespace encoder {
namespace {

struct RateWindow {
  unsigned long low, high;
};
constexpr RateWindow RATE_WINDOWS[3] = {{43900, 44300}, {47800, 48200}, {31800, 32200}};

}  // namespace

int find_bitrate_index(int layer, long kbps) {
  const int* row = format::BITRATE_KBPS[layer - 1];
  for (int i = 1; i < 15; ++i)
    if (row[i] == kbps) return i;
  return 0;
}

int find_sampling_index(long rate_hz) {
  const unsigned long value = static_cast<unsigned long>(rate_hz);
  for (int i = 0; i < 3; ++i)
    if (value >= RATE_WINDOWS[i].low && value <= RATE_WINDOWS[i].high) return i;
  return -1;
}

long mode_check_kbps(int mode, long kbps) {
  return mode == format::MODE_SINGLE ? 2 * kbps : kbps / 2;
}

}  // namespace encoder
