#include "programs/ostrel/ostrel.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "format/fatal.h"
#include "format/files.h"
#include "ostrel/encoder.h"
#include "programs/ostrel/command_line.h"
#include "programs/ostrel/output_file.h"
#include "programs/ostrel/pcm_input.h"

namespace encoder {
namespace {

struct EncoderDeleter {
  void operator()(ostrel_encoder* e) const { ostrel_encoder_destroy(e); }
};

// The program's run: its settings and files around the library's encoder.
struct OstrelRun {
  EncoderSettings settings;
  format::FrameHeader header;  // id 1, everything else 0 until the command line fills it
  format::CodingParams params;
  PcmInput input;
  OutputFile output;
  std::unique_ptr<ostrel_encoder, EncoderDeleter> encoder;
  std::vector<unsigned char> stream;  // room for what one call can write

  OstrelRun() { params.frame_header = &header; }
};

// A call the command line's checks leave only one way to fail: out of memory.
void check(int code) {
  if (code != OSTREL_OK) throw std::bad_alloc();
}

void create_encoder(OstrelRun& run) {
  const format::FrameHeader& h = run.header;
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.layer = h.layer;
  s.mode = h.mode;
  s.model = run.settings.model;
  s.channels = h.mode == format::MODE_SINGLE ? 1 : 2;
  s.sample_rate = format::sample_rate_hz(h);
  s.bitrate_kbps = format::bitrate_kbps(h);
  s.emphasis = h.emphasis;
  s.copyright = h.copyright;
  s.original = h.original;
  s.crc = h.has_crc;
  ostrel_encoder* e = nullptr;
  check(ostrel_encoder_create(&s, &e));
  run.encoder.reset(e);
  run.stream.resize(ostrel_encode_bound(e, static_cast<size_t>(ostrel_samples_per_frame(e))));
}

void start_up(OstrelRun& run, int argc, char** argv) {
  parse_command_line(argc, argv, run.params, run.settings, run.input, run.output);
  print_settings(run.params, run.settings.model, run.settings.input_path, run.settings.output_path);
  create_encoder(run);
}

// Frames while the input delivers samples, with the progress line before each frame and the
// length check after it. A short last block comes zero-completed from the input.
void run_frame_loop(OstrelRun& run) {
  ostrel_encoder* e = run.encoder.get();
  const int per_channel = ostrel_samples_per_frame(e);
  const int channels = run.header.mode == format::MODE_SINGLE ? 1 : 2;
  const uint64_t slot = run.header.layer == 1 ? format::BITS_PER_SLOT_L1 : format::BITS_PER_SLOT_L2;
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
      std::fprintf(format::console(), "Output %ld bits = %ld slots + %ld bits !!!\n",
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
  std::fprintf(format::console(), "total frames : %" PRIu64 "\nfinished.\n",
               ostrel_encoder_frames(run.encoder.get()));
  std::fflush(format::console());
}

}  // namespace

int run_ostrel(int argc, char** argv) {
  format::start_console(output_path_of(argc, argv));
  std::fprintf(format::console(), "ostrel ver1.0\n");
  auto run = std::make_unique<OstrelRun>();
  start_up(*run, argc, argv);
  run_frame_loop(*run);
  finish(*run);
  return 0;
}

}  // namespace encoder
