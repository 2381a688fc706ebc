// Frame pacing: how many slots each frame gets so that the stream keeps its average bitrate.
#pragma once

#include "format/frame_header.h"

namespace encoder {

struct Pacing {
  int samples_per_frame = 0;  // 384 (Layer I) or 1152 (Layer II)
  int bits_per_slot = 0;      // 32 (Layer I) or 8 (Layer II)
  int whole_slots = 0;        // integer part of the average slots per frame
  double slot_fraction = 0;   // its fractional part; 0 at 48 and 32 kHz
  double slot_balance = 0;    // running balance that decides the padding slot
  int pad_slot = 0;           // 1 when the current frame carries the padding slot
};

// The pacing constants of the header's layer (1 or 2), rate and bitrate: average slots =
// (samples per frame / kHz) x (kbps / bits per slot); the balance starts at -slot_fraction.
Pacing start_pacing(const format::FrameHeader& header);

// Decides the next frame's padding slot (updating the header's padding_bit unless the fraction
// is 0) and returns its bit budget, (whole_slots + pad_slot) x bits_per_slot.
int next_frame_bits(Pacing& pacing, format::FrameHeader& header);

}  // namespace encoder
