#include "encoder/ostrel.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "encoder/command_line.h"
#include "encoder/frame_loop.h"
#include "encoder/pcm_input.h"
#include "format/files.h"
#include "format/memory.h"

namespace encoder {
namespace {

// The program's run: its settings and input around the encoder's state.
struct OstrelRun {
  EncoderSettings settings;
  PcmInput input;
  EncoderRun encoder;
};

void start_up(OstrelRun& run, int argc, char** argv) {
  EncoderRun& e = run.encoder;
  allocate_working_arrays(e);
  e.header = format::FrameHeader{};  // id 1, everything else 0
  e.params.frame_header = &e.header;
  e.params.alloc_table = nullptr;
  parse_command_line(argc, argv, e.params, run.settings, run.input, e.writer);
  e.model = run.settings.model;
  print_settings(e.params, run.settings.model, run.settings.input_path, run.settings.output_path);
  format::derive_frame_params(e.params);
  e.pacing = start_pacing(e.header);
}

// Frames while the input delivers samples, with the progress line before each frame and the
// length check after it.
void run_frame_loop(OstrelRun& run) {
  EncoderRun& e = run.encoder;
  const uint32_t slot = static_cast<uint32_t>(e.pacing.bits_per_slot);
  while (read_pcm_frame(run.input, e.pcm_frame, run.settings.sample_count, e.params.channels,
                        e.header.layer) != 0) {
    std::fprintf(stderr, "Frame:%6" PRIu64 "\r", e.frame_count);
    std::fflush(stderr);
    // A frame whose bit count is not a whole number of slots is reported; it stays as written.
    const uint32_t frame_bits = encode_frame(e);
    if (frame_bits % slot != 0)
      std::fprintf(format::console(), "Output %ld bits = %ld slots + %ld bits !!!\n",
                   static_cast<long>(frame_bits), static_cast<long>(frame_bits / slot),
                   static_cast<long>(frame_bits % slot));
  }
}

void finish(OstrelRun& run) {
  close_bit_writer(run.encoder.writer);
  close_pcm_input(run.input);
  std::fprintf(format::console(), "total frames : %" PRIu64 "\nfinished.\n",
               run.encoder.frame_count);
  std::fflush(format::console());
}

}  // namespace

int run_ostrel(int argc, char** argv) {
  format::start_console(output_path_of(argc, argv));
  std::fprintf(format::console(), "ostrel ver1.0\n");
  // On the heap: the run carries every working array and both model states.
  auto run = std::make_unique<OstrelRun>();
  start_up(*run, argc, argv);
  run_frame_loop(*run);
  finish(*run);
  return 0;
}

}  // namespace encoder
