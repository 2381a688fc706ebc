// The decoder program's frame loop and everything a run carries from frame to frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ostrel/decoder.h"
#include "programs/palvo/command_line.h"
#include "programs/palvo/damage_report.h"
#include "programs/palvo/input_file.h"
#include "programs/palvo/pcm_output.h"

namespace programs::palvo {

struct DecoderDeleter {
  void operator()(ostrel_decoder* d) const { ostrel_decoder_destroy(d); }
};

// One run's whole state, so that a harness can run the decoder repeatedly in one process.
// Each member releases what it still holds when the run ends, a fatal condition included.
struct DecoderRun {
  DecoderSettings settings;
  InputFile input;
  PcmWriter writer;  // its `file` is the output file; it counts samples_written
  std::unique_ptr<ostrel_decoder, DecoderDeleter> decoder;
  std::vector<uint8_t> block = std::vector<uint8_t>(INPUT_BLOCK_SIZE);
  uint64_t frames_found = 0;  // confirmed frames
  DamageReport damage;        // told after the summary

  DecoderRun() = default;
  DecoderRun(const DecoderRun&) = delete;
  DecoderRun& operator=(const DecoderRun&) = delete;
};

// Creates the library's decoder (std::bad_alloc when it cannot).
void create_decoder(DecoderRun& run);

// Feeds the decoder up to `n` bytes of the input, and the end of the input once it is met.
void feed_input(DecoderRun& run, std::size_t n);

// Decodes frames until the input is exhausted, with the console lines of each frame. Needs the
// input open, the decoder created and the settings copied into the writer; creates the
// writer's file at the first Layer I or II frame.
void run_frame_loop(DecoderRun& run);

}  // namespace programs::palvo
