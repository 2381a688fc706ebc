/*
 * Maps sample rates, bitrates and modes onto the table indices a frame header carries, and tests
 * whether a combination can be sent as DAB. The rate index decides the header's id, and the id
 * picks the bitrate row, so the rate has to be settled before a bitrate is looked up. dab_refusal
 * follows that same order on a scratch header.
 */
#include "encoder/settings.h"

#include "format/dab_pad.h"
#include "format/frame_header.h"

namespace encoder {
namespace {

constexpr unsigned long RATE_TOLERANCE_HZ = 200;

}  // namespace

void set_rate(format::FrameHeader& header, int index) {
  header.id = index >= LSF_RATE_INDEX ? format::ID_LSF : format::ID_MPEG1;
  // Index 4 gives ID_LSF and 4 % 3 = 1.
  header.sampling_frequency = index % LSF_RATE_INDEX;
}

int find_rate_index(long rate_hz) {
  const unsigned long value = static_cast<unsigned long>(rate_hz);
  for (int i = 0; i < RATE_COUNT; ++i) {
    const unsigned long rate = static_cast<unsigned long>(RATE_INDEX_HZ[i]);
    // A negative rate_hz turns into a huge unsigned value and matches no window.
    if (value >= rate - RATE_TOLERANCE_HZ && value <= rate + RATE_TOLERANCE_HZ) return i;
  }
  return -1;
}

const int* bitrate_row(int layer, int id) {
  return (id == format::ID_LSF ? format::BITRATE_KBPS_LSF : format::BITRATE_KBPS)[layer - 1];
}

int find_bitrate_index(int layer, int id, long kbps) {
  const int* row = bitrate_row(layer, id);
  // Entry 0 is free format, so starting at 1 leaves 0 to mean not found.
  for (int i = 1; i < 15; ++i)
    if (row[i] == kbps) return i;
  return 0;
}

long mode_check_kbps(int mode, long kbps) {
  return mode == format::MODE_SINGLE ? 2 * kbps : kbps / 2;
}

DabRefusal dab_refusal(int layer, int rate_index, long bitrate_kbps, int mode, int emphasis,
                       int xpad_bytes) {
  if (layer != 2) return DabRefusal::LAYER;
  // The range test comes first because it guards the table reads after it.
  if (rate_index < 0 || rate_index >= RATE_COUNT ||
      (RATE_INDEX_HZ[rate_index] != 48000 && RATE_INDEX_HZ[rate_index] != 24000))
    return DabRefusal::SAMPLE_RATE;
  if (emphasis != 0) return DabRefusal::EMPHASIS;
  if (!format::valid_xpad_bytes(xpad_bytes)) return DabRefusal::XPAD_SIZE;
  format::FrameHeader h;
  h.layer = layer;
  h.mode = mode;
  set_rate(h, rate_index);
  h.bitrate_index = find_bitrate_index(layer, h.id, bitrate_kbps);
  format::CodingParams p;
  p.frame_header = &h;
  format::derive_frame_params(p);
  // Every allocation field of both channels, as plain stereo writes them.
  int alloc_bits = 0;
  for (int sb = 0; sb < p.sblimit; ++sb) alloc_bits += p.channels * (*p.alloc_bytes)[sb][0];
  // Adding 7 rounds up to whole bytes: 49 bits take 7.
  const int fixed_bytes = (format::HEADER_LEN + format::CRC_LEN + alloc_bits + 7) / 8;
  if (fixed_bytes + format::dab_tail_bytes(xpad_bytes, p.sblimit) > format::frame_length_bytes(h))
    return DabRefusal::TAIL_TOO_LONG;
  return DabRefusal::NONE;
}

}  // namespace encoder
