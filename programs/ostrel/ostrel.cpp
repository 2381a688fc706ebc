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
  uint64_t frames_shown = 0;          // progress lines printed, with worker threads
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

// A frame's length in bytes from the settings and its header: the average's whole slots, and
// the padding slot when the header's padding bit is set (Layer II frames of the low rates, ID
// bit 0, hold half the samples).
std::size_t frame_length(const ostrel_settings& s, const unsigned char* frame) {
  const long kbps = s.bitrate_kbps;
  const long hz = ostrel_stream_sample_rate(s.sample_rate);
  const long pad = (frame[2] >> 1) & 1;
  const long per_kbps = (frame[1] >> 3) & 1 ? 144000 : 72000;
  return static_cast<std::size_t>(s.layer == 1 ? 4 * (12000 * kbps / hz + pad)
                                               : per_kbps * kbps / hz + pad);
}

// Room for what the next call can hand out: with worker threads, the frames they hold too.
void make_room(OstrelRun& run, size_t samples_per_channel) {
  const size_t room = ostrel_encode_bound(run.encoder.get(), samples_per_channel);
  if (run.stream.size() < room) run.stream.resize(room);
}

void check_frame_bits(uint64_t frame_bits, uint64_t slot) {
  // A frame whose bit count is not a whole number of slots is reported; it stays as written.
  if (frame_bits % slot != 0)
    std::fprintf(programs::console(), "Output %ld bits = %ld slots + %ld bits !!!\n",
                 static_cast<long>(frame_bits), static_cast<long>(frame_bits / slot),
                 static_cast<long>(frame_bits % slot));
}

// With worker threads the frames come back in runs, later than they went in: each gets its
// progress line, its write and its check as it comes, so that the console and the writes are
// those of one thread, frame by frame. Returns the bytes after the last frame.
std::size_t write_frames(OstrelRun& run, uint64_t frames, std::size_t n, uint64_t slot) {
  std::size_t at = 0;
  for (uint64_t f = 0; f < frames; ++f) {
    std::fprintf(stderr, "Frame:%6" PRIu64 "\r", run.frames_shown++);
    std::fflush(stderr);
    const std::size_t length = frame_length(run.settings.codec, run.stream.data() + at);
    write_output(run.output, run.stream.data() + at, length);
    check_frame_bits(8 * length, slot);
    at += length;
  }
  return n - at;
}

// Frames while the input delivers samples, with the progress line before each frame and the
// length check after it. A short last block comes zero-completed from the input.
void run_frame_loop(OstrelRun& run) {
  ostrel_encoder* e = run.encoder.get();
  const int per_channel = ostrel_samples_per_frame(e);
  const int channels = run.settings.codec.channels;
  const uint64_t slot = run.settings.codec.layer == 1 ? 32 : 8;  // bits per slot
  uint64_t frame = 0;                                            // frames given to the encoder
  while (read_sample_block(run.input, run.input.scratch, per_channel * channels,
                           run.settings.sample_count) != 0) {
    apply_label(e, run.settings.labels, frame++);
    if (run.settings.codec.threads != 1) {
      const uint64_t before = ostrel_encoder_frames(e);
      make_room(run, static_cast<size_t>(per_channel));
      size_t n = 0;
      check(ostrel_encode(e, run.input.scratch, static_cast<size_t>(per_channel), run.stream.data(),
                          run.stream.size(), &n));
      write_frames(run, ostrel_encoder_frames(e) - before, n, slot);
      continue;
    }
    // The frame about to be coded (with DAB the encoder has handed out one fewer).
    std::fprintf(stderr, "Frame:%6" PRIu64 "\r", frame - 1);
    std::fflush(stderr);
    size_t n = 0;
    check(ostrel_encode(e, run.input.scratch, static_cast<size_t>(per_channel), run.stream.data(),
                        run.stream.size(), &n));
    write_output(run.output, run.stream.data(), n);
    check_frame_bits(ostrel_encoder_last_frame_bits(e), slot);
  }
}

void finish(OstrelRun& run) {
  ostrel_encoder* e = run.encoder.get();
  const uint64_t before = ostrel_encoder_frames(e);
  make_room(run, 0);
  size_t n = 0;
  check(ostrel_encoder_finish(e, run.stream.data(), run.stream.size(), &n));
  if (run.settings.codec.threads != 1) {
    // The frames still held, then the stream's closing byte on its own, as one thread writes it
    // (none with DAB).
    const uint64_t slot = run.settings.codec.layer == 1 ? 32 : 8;
    const std::size_t rest = write_frames(run, ostrel_encoder_frames(e) - before, n, slot);
    write_output(run.output, run.stream.data() + (n - rest), rest);
  } else {
    write_output(run.output, run.stream.data(), n);
  }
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
