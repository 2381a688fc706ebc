#include "programs/ostrel/ostrel.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "ostrel/encoder.h"
#include "programs/common/fatal.h"
#include "programs/common/files.h"
#include "programs/ostrel/command_line.h"
#include "programs/ostrel/output_file.h"
#include "programs/ostrel/pcm_input.h"

namespace programs::ostrel {
namespace {

// The program's run: its settings and files around the library's encoder.
struct OstrelRun {
  EncoderSettings settings;
  PcmInput input;
  OutputFile output;
  Encoder encoder;
  std::vector<unsigned char> stream;  // room for what one call can write
};

// A call the command line's checks leave only one way to fail: out of memory.
void check(int code) {
  if (code != OSTREL_OK) throw std::bad_alloc();
}

void start_up(OstrelRun& run, int argc, char** argv) {
  parse_command_line(argc, argv, run.settings, run.input, run.output, run.encoder);
  print_settings(run.settings);
  ostrel_encoder* e = run.encoder.get();
  run.stream.resize(ostrel_encode_bound(e, static_cast<size_t>(ostrel_samples_per_frame(e))));
}

// Frames while the input delivers samples, with the progress line before each frame and the
// length check after it. A short last block comes zero-completed from the input.
void run_frame_loop(OstrelRun& run) {
  ostrel_encoder* e = run.encoder.get();
  const int per_channel = ostrel_samples_per_frame(e);
  const int channels = run.settings.codec.channels;
  const uint64_t slot = run.settings.codec.layer == 1 ? 32 : 8;  // bits per slot
  while (read_sample_block(run.input, run.input.scratch, per_channel * channels,
                           run.settings.sample_count) != 0) {
    std::fprintf(stderr, "Frame:%6" PRIu64 "\r", ostrel_encoder_frames(e));
    std::fflush(stderr);
    size_t n = 0;
    check(ostrel_encode(e, run.input.scratch, static_cast<size_t>(per_channel), run.stream.data(),
                        run.stream.size(), &n));
    write_output(run.output, run.stream.data(), n);
    // A frame whose bit count is not a whole number of slots is reported; it stays as written.
    const uint64_t frame_bits = ostrel_encoder_last_frame_bits(e);
    if (frame_bits % slot != 0)
      std::fprintf(programs::console(), "Output %ld bits = %ld slots + %ld bits !!!\n",
                   static_cast<long>(frame_bits), static_cast<long>(frame_bits / slot),
                   static_cast<long>(frame_bits % slot));
  }
}

void finish(OstrelRun& run) {
  size_t n = 0;
  check(ostrel_encoder_finish(run.encoder.get(), run.stream.data(), run.stream.size(), &n));
  write_output(run.output, run.stream.data(), n);
  close_output(run.output);
  close_pcm_input(run.input);
  std::fprintf(programs::console(), "total frames : %" PRIu64 "\nfinished.\n",
               ostrel_encoder_frames(run.encoder.get()));
  std::fflush(programs::console());
}

}  // namespace

int run_ostrel(int argc, char** argv) {
  programs::start_console(output_path_of(argc, argv));
  std::fprintf(programs::console(), "ostrel ver1.0\n");
  auto run = std::make_unique<OstrelRun>();
  start_up(*run, argc, argv);
  run_frame_loop(*run);
  finish(*run);
  return 0;
}

}  // namespace programs::ostrel
