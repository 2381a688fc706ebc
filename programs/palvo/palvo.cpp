#include "programs/palvo/palvo.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "programs/common/fatal.h"
#include "programs/common/files.h"
#include "programs/palvo/frame_loop.h"
#include "programs/palvo/output_file.h"

namespace programs::palvo {
namespace {

// First thing: the console, then the banner, which precedes every other line.
void print_banner(int argc, char** argv) {
  programs::start_console(output_path_of(argc, argv));
  std::fprintf(programs::console(), "palvo ver1.0\n");
}

void start_up(DecoderRun& run, int argc, char** argv) {
  run.settings = parse_command_line(argc, argv);
  const DecoderSettings& s = run.settings;
  std::fprintf(programs::console(), "  input file : %s\n  output file: %s\n", s.input_path.c_str(),
               s.output_path.c_str());
  std::fflush(programs::console());
  // The input first: a run that cannot read it must not touch the output.
  open_input_file(run.input, s.input_path);
  programs::require_output_name(run.input.file, s.output_named);
  create_decoder(run);
  feed_input(run, INPUT_FIRST_READ);
  run.writer.name = s.output_path;
  run.writer.output_type = s.output_type;
  run.writer.rate_divisor = s.rate_divisor;
}

// The summary comes last: a header rewrite or close that fails must not follow a report of
// success. An input without a Layer I or II frame has no output file and ends with status 1.
void finish(DecoderRun& run) {
  const bool found = run.writer.file != nullptr;
  if (found) {
    flush_pcm(run.writer);
    if (run.settings.output_type == OUTPUT_WAVE) patch_wave_header(run.writer);
  }
  close_input_file(run.input);
  close_output(run.writer.file, run.settings.output_path);
  std::fprintf(programs::console(),
               "total frames : %" PRIu64 "\ntotal samples: %" PRIu64 "\nfinished.\n",
               run.frames_found, run.writer.samples_written);
  const uint64_t skipped = ostrel_decoder_bytes_skipped(run.decoder.get());
  if (skipped > 0)
    std::fprintf(programs::console(), "  %llu bytes skipped (no frame)\n",
                 static_cast<unsigned long long>(skipped));
  print_damage(programs::console(), run.damage, run.settings.output_type == OUTPUT_WAVE);
  const uint64_t scf_errors = ostrel_decoder_scf_crc_errors(run.decoder.get());
  if (scf_errors > 0)
    std::fprintf(programs::console(), "  %llu frames with ScF-CRC errors\n",
                 static_cast<unsigned long long>(scf_errors));
  std::fflush(programs::console());
  if (!found)
    programs::fatal(programs::console(), "No Layer I or II frame found in '%s'...\n",
                    run.settings.input_path.c_str());
}

int decode(DecoderRun& run, int argc, char** argv) {
  run.writer.progress_clock.restart();
  start_up(run, argc, argv);
  try {
    run_frame_loop(run);
  } catch (...) {
    settle_output(run.writer);  // before what main prints, such as running out of memory
    throw;
  }
  finish(run);
  return 0;
}

}  // namespace

int run_palvo(DecoderRun& run, int argc, char** argv) {
  print_banner(argc, argv);
  return decode(run, argc, argv);
}

int run_palvo(int argc, char** argv) {
  print_banner(argc, argv);
  // On the heap, after the banner: the run carries the PCM buffers.
  const auto run = std::make_unique<DecoderRun>();
  return decode(*run, argc, argv);
}

}  // namespace programs::palvo
