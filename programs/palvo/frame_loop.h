// The decoder program's frame loop and everything a run carries from frame to frame.
#pragma once

#include <cstdint>
#include <cstdio>

#include "decoder/command_line.h"
#include "decoder/frame_decoder.h"
#include "decoder/pcm_output.h"
#include "format/frame_header.h"

namespace decoder {

// One run's whole state, so that a harness can run the decoder repeatedly in one process.
// Whatever is still open or allocated when the run ends (a fatal condition included) is
// closed and released by the destructor.
struct DecoderRun {
  DecoderSettings settings;
  FrameDecoder decoder;
  PcmWriter writer;  // its `file` is the output file; it counts samples_written
  int16_t pcm[MAX_FRAME_VALUES] = {};

  DecoderRun() = default;
  ~DecoderRun();
  DecoderRun(const DecoderRun&) = delete;
  DecoderRun& operator=(const DecoderRun&) = delete;
};

// Decodes frames until the input is exhausted, with the console lines of each frame. Needs the
// reader open, the writer's file created and the settings copied into the writer.
void run_frame_loop(DecoderRun& run);

// "  music specs: layer%s, %s, %dkbps, %5lukHz\n" for the frame of `params` (a reserved layer
// reads "reserved", an unknown bitrate or rate 0), then flushes `stream`.
void print_music_specs(const format::CodingParams& params, std::FILE* stream);

}  // namespace decoder
