// The encoder's DAB stage: each frame's tail (stuffing, X-PAD, ScF-CRC, F-PAD) and the one-frame
// hold its ScF-CRC needs. A frame's ScF-CRC bytes cover the next frame's scale factors, so each
// frame is coded into a writer of its own and held; once the next frame's allocation is known
// its ScF-CRC goes into the held frame, which is then released into the run's writer. After
// coding frame n the run's writer has received frame n - 1; flush_held_frame releases the last
// (its ScF-CRC bytes zero).
//
// A chunked encoder reproduces one run at its seams: a chunk's run starts its warm-up frames with
// a copy of the PAD producer as the whole run had it there, drops what its writer received up to
// and including the coding of its first own frame (the last warm-up frame arrives one frame
// late), reads that frame's ScF-CRC from `scf_crc`, and ends with flush_held_frame; the chunk
// before it then gets that ScF-CRC with format::put_scf_crc at its end before it is handed out.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder/settings.h"
#include "format/dab_pad.h"
#include "format/dab_tail.h"
#include "format/frame_header.h"

namespace encoder {

struct DabEncoder {
  DabEncoder() = default;
  DabEncoder(const DabEncoder&) = delete;  // frame_writer's sink refers to `held`
  DabEncoder& operator=(const DabEncoder&) = delete;

  bool enabled = false;
  int xpad_bytes = 0;
  int crc_groups = 0;  // ScF-CRC bytes per frame
  // The PAD of each frame: labels and raw X-PAD go here between frames.
  format::PadProducer pad;
  // The frame being coded goes here, then into `held`.
  BitWriter frame_writer;
  std::vector<uint8_t> held;
  bool holding = false;
  // The ScF-CRC of the frame coded last, from its own scale factors.
  format::ScfCrc scf_crc;
};

// Switches a run's DAB stage on for settings dab_refusal accepts, with the frame parameters
// derived (std::bad_alloc when memory runs out).
void start_dab(DabEncoder& dab, const DabSettings& settings, const format::CodingParams& params);

// The frame's budget less its tail's bytes.
int dab_budget_bits(const DabEncoder& dab, int frame_bits);

// The frame's ScF-CRC, once its allocation is known: it goes into the held frame, which `out`
// receives.
void take_scf_crc(DabEncoder& dab, const format::ScfCrc& crc, BitWriter& out);

// After the frame's audio data and stuffing in frame_writer: its PAD and zero ScF-CRC bytes, and
// the frame held.
void finish_dab_frame(DabEncoder& dab);

// Releases the held frame, if any, into `out` with zero ScF-CRC bytes: the stream's last frame, or
// a chunk's.
void flush_held_frame(DabEncoder& dab, BitWriter& out);

}  // namespace encoder
