#include "encoder/settings.h"

#include "format/frame_header.h"

namespace encoder {
namespace {

constexpr unsigned long RATE_TOLERANCE_HZ = 200;

}  // namespace

void set_rate(format::FrameHeader& header, int index) {
  header.id = index >= LSF_RATE_INDEX ? format::ID_LSF : format::ID_MPEG1;
  header.sampling_frequency = index % LSF_RATE_INDEX;
}

int find_rate_index(long rate_hz) {
  const unsigned long value = static_cast<unsigned long>(rate_hz);
  for (int i = 0; i < RATE_COUNT; ++i) {
    const unsigned long rate = static_cast<unsigned long>(RATE_INDEX_HZ[i]);
    if (value >= rate - RATE_TOLERANCE_HZ && value <= rate + RATE_TOLERANCE_HZ) return i;
  }
  return -1;
}

const int* bitrate_row(int layer, int id) {
  return (id == format::ID_LSF ? format::BITRATE_KBPS_LSF : format::BITRATE_KBPS)[layer - 1];
}

int find_bitrate_index(int layer, int id, long kbps) {
  const int* row = bitrate_row(layer, id);
  for (int i = 1; i < 15; ++i)
    if (row[i] == kbps) return i;
  return 0;
}

long mode_check_kbps(int mode, long kbps) {
  return mode == format::MODE_SINGLE ? 2 * kbps : kbps / 2;
}

}  // namespace encoder
