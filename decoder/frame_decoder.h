// The decoder's frame step: parse one frame, check its CRC and reconstruct its PCM, from the
// bytes of that frame its reader is given. It prints nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "decoder/bit_reader.h"
#include "decoder/dab_frame.h"
#include "decoder/frame_arrays.h"
#include "decoder/granule_l2.h"
#include "decoder/samples_l1.h"
#include "decoder/synthesis.h"
#include "format/frame_header.h"
#include "format/memory.h"
#include "simd/cpu_path.h"

namespace decoder {

inline constexpr int MAX_FRAME_VALUES = 2304;  // interleaved values one frame can produce
inline constexpr int TIMES_PER_FRAME = 12;     // Layer I sample times, Layer II granules

// A frame's subband values, read whole before any is synthesized: the synthesis takes four
// sample times at once, across granules.
struct FrameValues {
  SubbandValues time[TIMES_PER_FRAME];
};

// A frame's samples by channel and sample time, before they are interleaved.
using PcmFrame = int16_t[MAX_CHANNELS][MAX_RUN_TIMES][SUBBANDS];

// Everything decoding carries from frame to frame; each member releases what it holds.
struct FrameDecoder {
  BitReader reader;
  SynthesisState synthesis;
  // The kernels' instruction-set path, chosen when the decoder is created.
  simd::CpuPath cpu_path = simd::detect_cpu_path();
  int rate_divisor = 1;  // 1 full rate, 2 half rate
  // From alloc_zeroed, in this order, by allocate_working_arrays.
  format::OwnedBlock<PcmFrame> pcm_frame;
  format::OwnedBlock<FrameValues> frame_values;
  Allocation allocation = {};
  Scfsi scfsi = {};
  ScaleFactorIndex sf_index = {};
  GranulePlanL2 plan_l2;  // the current Layer II frame's
  SamplePlanL1 plan_l1;   // the current Layer I frame's
  format::FrameHeader header;
  format::CodingParams params;
  uint64_t frames_found = 0;  // frames decoded (or counted: other layers)
  uint64_t crc_failures = 0;  // frames replaced because their CRC word did not match
  // Frames are read only as far as their CRC reaches (frames without one only to the header),
  // and checked: no samples, no synthesis (for the frames' infos ahead of the threads that
  // decode them).
  bool skim = false;
  // DAB frames (decoder/dab_frame.h) when set; skimmed frames are not checked, but their PAD is
  // read.
  std::unique_ptr<DabDecoder> dab;

  FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;
};

// What one decoded frame gave; its header and CodingParams stay in the decoder until the next.
struct DecodedFrame {
  uint64_t number = 0;          // 0 for the first frame
  int channels = 0;             // of the interleaved values
  int samples_per_channel = 0;  // 384 or 1152 (half at half rate); 0 for other layers
  int clipped = 0;              // samples synthesis had to limit
  bool crc_failed = false;      // replaced by one frame of silence
  int bytes_missing = 0;        // bytes the frame lacked where the stream ended inside it
  int synthesis_steps = 0;      // sample times synthesized per channel: 12, 36, or 0 when none
  // DAB: whether the ScF-CRC was checked, and its failing groups (bit k: group k), muted.
  bool scf_crc_checked = false;
  uint8_t scf_crc_failed_groups = 0;
};

// Allocates the two heap arrays (std::bad_alloc when that fails).
void allocate_working_arrays(FrameDecoder& decoder);

// Decodes the frame whose syncword starts the reader's data, which ends with the frame (reads
// past it give zero bits): `pcm` receives samples_per_channel x channels values, interleaved
// channel 0 then 1. A frame whose CRC fails gives silence of the same length and leaves the
// synthesis history alone; frames of other layers (III) are counted and give no samples.
// Which bytes make a frame is the caller's to decide (stream_decoder.h).
void decode_frame(FrameDecoder& decoder, int16_t (&pcm)[MAX_FRAME_VALUES], DecodedFrame& frame);

}  // namespace decoder
