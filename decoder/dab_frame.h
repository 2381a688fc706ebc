// The decoder's DAB stage: each Layer II frame's scale factors checked against the ScF-CRC bytes
// at the end of the frame before (a failing group muted: every scale factor of its subbands, both
// channels, set to index 62, as DAB receivers conceal), and the frame's F-PAD and X-PAD read with
// its Dynamic Labels. A frame after one that was not a whole Layer II frame is not checked.
//
// The tail needs no more than the frame's bytes, so a skimming decoder reads the PAD and labels in
// stream order while decoders of chunks check the scale factors; a chunk's decoder seeded with
// `previous` and `have_previous` as the whole decode had them before its first frame checks (and
// conceals) every frame as the whole decode does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/frame_arrays.h"
#include "format/dab_pad.h"
#include "format/dab_tail.h"
#include "format/frame_header.h"

namespace decoder {

inline constexpr int DAB_CONCEALED_SCALE_FACTOR = 62;

struct DabDecoder {
  format::ScfCrc previous;  // the ScF-CRC bytes the last frame carried
  bool have_previous = false;
  format::PadReader pad;  // the last frame's PAD, and the labels so far
  // The last frame's check: whether it was made, and the groups that failed (bit k: group k).
  bool checked = false;
  uint8_t failed_groups = 0;
  uint64_t frames_failed = 0;  // frames with at least one failing group
};

// Before a frame: nothing checked yet.
void begin_dab_frame(DabDecoder& dab);

// Checks the frame's transmitted scale factors, once read, and mutes the failing groups.
void conceal_scf_crc_errors(DabDecoder& dab, const Allocation& allocation, const Scfsi& scfsi,
                            ScaleFactorIndex& sf_index, const format::CodingParams& params);

// After a frame: the tail of the frame at `frame` (`available` of its `frame_bytes` bytes there)
// when it is a whole Layer II frame, else nothing carries over to the next.
void read_dab_tail(DabDecoder& dab, const uint8_t* frame, std::size_t available, int frame_bytes,
                   const format::CodingParams& params);

}  // namespace decoder
