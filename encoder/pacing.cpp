/*
 * Spreads padding slots over the frames so that their average length matches the bitrate;
 * start_pacing sets the state that next_frame_bits then updates once per frame.
 */
#include "encoder/pacing.h"

namespace encoder {

Pacing start_pacing(const format::FrameHeader& header) {
  Pacing p;
  const bool layer1 = header.layer == 1;
  p.samples_per_frame = layer1 ? format::SAMPLES_PER_FRAME_L1 : format::SAMPLES_PER_FRAME_L2;
  p.bits_per_slot = layer1 ? format::BITS_PER_SLOT_L1 : format::BITS_PER_SLOT_L2;
  const double average = (p.samples_per_frame / format::sample_rate_khz(header)) *
                         (static_cast<double>(format::bitrate_kbps(header)) / p.bits_per_slot);
  p.whole_slots = static_cast<int>(average);
  p.slot_fraction = average - p.whole_slots;
  p.slot_balance = -p.slot_fraction;
  p.pad_slot = 0;
  return p;
}

int next_frame_bits(Pacing& p, format::FrameHeader& header) {
  if (p.slot_fraction != 0) {
    // Layer II at 44.1 kHz and 128 kbps averages 417.959 slots. The first test, -0.041 < -0.959,
    // fails, so the frame is padded to 418 slots (3344 bits) and the balance rises to -0.918.
    if (p.slot_fraction - 1 < p.slot_balance) {
      p.pad_slot = 0;
      p.slot_balance -= p.slot_fraction;
    } else {
      p.pad_slot = 1;
      p.slot_balance += 1 - p.slot_fraction;
    }
    header.padding_bit = p.pad_slot;
  }
  return (p.whole_slots + p.pad_slot) * p.bits_per_slot;
}

}  // namespace encoder
