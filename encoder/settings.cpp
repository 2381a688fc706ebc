#include "encoder/settings.h"

#include "format/fatal.h"
#include "format/frame_header.h"

namespace encoder {
namespace {

constexpr unsigned long RATE_TOLERANCE_HZ = 200;

}  // namespace

int find_rate_index(long rate_hz) {
  const unsigned long value = static_cast<unsigned long>(rate_hz);
  for (int i = 0; i < RATE_COUNT; ++i) {
    const unsigned long rate = static_cast<unsigned long>(RATE_INDEX_HZ[i]);
    if (value >= rate - RATE_TOLERANCE_HZ && value <= rate + RATE_TOLERANCE_HZ) return i;
  }
  return -1;
}

int find_bitrate_index(int layer, long kbps) {
  const int* row = format::BITRATE_KBPS[layer - 1];
  for (int i = 1; i < 15; ++i)
    if (row[i] == kbps) return i;
  return 0;
}

int find_sampling_index(long rate_hz) {
  const int index = find_rate_index(rate_hz);
  return index < LSF_RATE_INDEX ? index : -1;
}

int sampling_index_of(long rate_hz) {
  const int index = find_sampling_index(rate_hz);
  if (index >= 0) return index;
  format::fatal(format::console(), "sampling frequency %ldHz is not supported...\n", rate_hz);
}

long mode_check_kbps(int mode, long kbps) {
  return mode == format::MODE_SINGLE ? 2 * kbps : kbps / 2;
}

}  // namespace encoder
