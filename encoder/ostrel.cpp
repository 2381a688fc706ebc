/*
 * Runs one encode from the command line to the closing message: start_up prepares the run,
 * run_frame_loop encodes the frames and finish closes both files. The three share a single
 * EncoderRun and depend on this order.
 */
#include "encoder/ostrel.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "encoder/frame_loop.h"
#include "format/fatal.h"
#include "format/files.h"
#include "format/memory.h"

namespace encoder {
namespace {

void start_up(EncoderRun& run, int argc, char** argv) {
  allocate_working_arrays(run);
  run.header = format::FrameHeader{};  // id 1, everything else 0
  run.params.frame_header = &run.header;
  run.params.alloc_table = nullptr;
  // Fills in the header through params, so the settings printout, the derived parameters and the
  // pacing, which all use its fields, have to follow.
  parse_command_line(argc, argv, run.params, run.settings, run.input, run.writer);
  print_settings(run.params, run.settings.model, run.settings.input_path, run.settings.output_path);
  format::derive_frame_params(run.params);
  run.pacing = start_pacing(run.header);
}

void finish(EncoderRun& run) {
  // Closed before the message is printed: a failed last write or close is fatal, so "finished."
  // does not appear for it.
  close_bit_writer(run.writer);
  close_pcm_input(run.input);
  std::fprintf(format::console(), "total frames : %" PRIu64 "\nfinished.\n", run.frame_count);
  std::fflush(format::console());
}

}  // namespace

int run_ostrel(int argc, char** argv) {
  // The console depends on the output path, so that is looked up before the banner and ahead of
  // the real parsing.
  format::start_console(output_path_of(argc, argv));
  std::fprintf(format::console(), "ostrel ver1.0\n");
  // On the heap: the run carries every working array and both model states.
  const std::unique_ptr<EncoderRun> run = format::make_owned<EncoderRun>();
  start_up(*run, argc, argv);
  run_frame_loop(*run);
  finish(*run);
  return 0;
}

}  // namespace encoder
