#include "programs/palvo/frame_loop.h"

#include <cinttypes>
#include <new>
#include <string>

#include "programs/common/fatal.h"
#include "programs/common/labels.h"
#include "programs/palvo/label_text.h"
#include "programs/palvo/output_file.h"

namespace programs::palvo {
namespace {

// A call the settings leave only one way to fail: out of memory.
void check(int code) {
  if (code < 0) throw std::bad_alloc();
}

void first_frame_actions(DecoderRun& run, const ostrel_frame_info& info) {
  print_line(run.writer,
             programs::music_specs(info.layer, info.mode, info.bitrate_kbps, info.sample_rate));
  if (run.settings.rate_divisor == 2) print_line(run.writer, "  half rate decoding...\n");
  if (run.settings.output_type == OUTPUT_WAVE)
    build_wave_header(run.writer, info.channels, info.sample_rate);
}

// A label as it arrived: its own console line with the frame that completed it.
std::string label_line(const DecoderRun& run, uint64_t frame) {
  char label[OSTREL_MAX_LABEL_BYTES + 1];
  int charset = 0;
  const size_t n = ostrel_decoder_label(run.decoder.get(), label, sizeof label, &charset);
  const std::string number = std::to_string(frame);
  if (n == 0) return "  label removed at frame " + number + "\n";
  return "  label at frame " + number + ": " + printable_label(label, n, charset) + "\n";
}

}  // namespace

void create_decoder(DecoderRun& run) {
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  s.half_rate = run.settings.rate_divisor == 2 ? 1 : 0;
  s.threads = run.settings.threads;
  s.dab = run.settings.dab ? 1 : 0;
  ostrel_decoder* d = nullptr;
  check(ostrel_decoder_create_with(&s, &d));
  run.decoder.reset(d);
}

void feed_input(DecoderRun& run, std::size_t n) {
  const std::size_t got = read_input(run.input, run.block.data(), n);
  if (got < n && std::ferror(run.input.file)) {
    settle_output(run.writer);
    read_failed(run.input);
  }
  check(ostrel_decoder_feed(run.decoder.get(), run.block.data(), got));
  if (got < n) check(ostrel_decoder_finish(run.decoder.get()));
}

namespace {

// Everything a frame returned brings about, its samples queued last but its own lines.
void take_frame(DecoderRun& run, const ostrel_frame_info& info) {
  // The output exists only once there is audio for it, ahead of the first frame's lines.
  if (!run.writer.file && (info.layer == 1 || info.layer == 2)) {
    run.writer.file = create_output(run.settings.output_path, run.input.file);
    if (run.settings.threads != 1) write_in_background(run.writer);
  }
  if (info.frame_number == 0) first_frame_actions(run, info);
  show_progress(run.writer, info.frame_number);
  ++run.frames_found;
  note_frame(run.damage, info);
  commit_pcm(run.writer, info.samples_per_channel, info.channels);
  if (info.clipped > 0) defer_line(run.writer, std::to_string(info.clipped) + " samples clipped\n");
  if (info.label_changed) print_line(run.writer, label_line(run, info.frame_number));
}

// With threads the decoder lends its workers' samples and the writer writes them from there.
void run_lent_loop(DecoderRun& run) {
  constexpr std::size_t RUN_FRAMES = 128;
  ostrel_frame_info infos[RUN_FRAMES];
  for (;;) {
    std::size_t count = 0;
    const int16_t* pcm = nullptr;
    ostrel_lent_samples* lent = nullptr;
    const int code =
        ostrel_decode_frames(run.decoder.get(), RUN_FRAMES, infos, &count, &pcm, &lent);
    if (code == OSTREL_NEED_INPUT) {
      feed_input(run, INPUT_BLOCK_SIZE);
      continue;
    }
    if (code == OSTREL_END) break;
    check(code);
    take_run(run.writer, pcm, lent);
    for (std::size_t i = 0; i < count; ++i) take_frame(run, infos[i]);
  }
  flush_progress(run.writer);
}

}  // namespace

void run_frame_loop(DecoderRun& run) {
  if (run.settings.threads != 1 && can_lend()) return run_lent_loop(run);
  ostrel_frame_info info;
  for (;;) {
    const int code = ostrel_decode_frame(run.decoder.get(), pcm_space(run.writer), &info);
    if (code == OSTREL_NEED_INPUT) {
      feed_input(run, INPUT_BLOCK_SIZE);
      continue;
    }
    if (code == OSTREL_END) break;
    check(code);
    take_frame(run, info);
  }
  flush_progress(run.writer);
}

}  // namespace programs::palvo
