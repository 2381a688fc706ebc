// The decoder's frame loop and everything it carries from frame to frame.
#pragma once

#include <cstdint>
#include <cstdio>

#include "decoder/bit_reader.h"
#include "decoder/command_line.h"
#include "decoder/frame_arrays.h"
#include "decoder/pcm_output.h"
#include "decoder/synthesis.h"
#include "format/frame_header.h"
#include "format/memory.h"

namespace decoder {

// One run's whole state, so that a harness can run the decoder repeatedly in one process.
// Each member releases what it still holds when the run ends, a fatal condition included.
struct DecoderRun {
  DecoderSettings settings;
  BitReader reader;
  PcmWriter writer;  // its `file` is the output file; it counts samples_written
  SynthesisState synthesis;
  // The three heap arrays, from alloc_zeroed right after the banner.
  format::OwnedBlock<PcmBlock> pcm_block;
  format::OwnedBlock<SampleCodes> sample_codes;
  format::OwnedBlock<SubbandValues> subband_values;
  Allocation allocation = {};
  Scfsi scfsi = {};
  ScaleFactorIndex sf_index = {};
  format::FrameHeader header;
  format::CodingParams params;
  uint64_t frames_found = 0;  // frames whose syncword was found
  uint64_t crc_failures = 0;  // frames replaced because their CRC word did not match

  DecoderRun();
  DecoderRun(const DecoderRun&) = delete;
  DecoderRun& operator=(const DecoderRun&) = delete;
};

// Allocates the three heap arrays (fatal "Not enough memory...\n" when that fails).
void allocate_working_arrays(DecoderRun& run);

// Finds, parses, checks and decodes frames until the input is exhausted. Needs the reader open,
// the writer's file created and the settings copied into the writer.
void run_frame_loop(DecoderRun& run);

// Hands the writer one frame's duration of silence in place of a frame whose CRC failed: 12
// writes of the frame's block count (1 for Layer I, 3 for Layer II). The synthesis history is
// left where it was.
void replace_bad_frame(DecoderRun& run);

}  // namespace decoder
