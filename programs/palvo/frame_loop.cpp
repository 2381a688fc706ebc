#include "decoder/frame_loop.h"

#include <cinttypes>

#include "format/memory.h"

namespace decoder {
namespace {

void first_frame_actions(DecoderRun& run) {
  const format::CodingParams& params = run.decoder.params;
  print_music_specs(params, format::console());
  if (run.settings.rate_divisor == 2) {
    std::fprintf(format::console(), "  half rate decoding...\n");
    std::fflush(format::console());
  }
  if (run.settings.output_type == OUTPUT_WAVE) build_wave_header(run.writer, params);
}

}  // namespace

DecoderRun::~DecoderRun() {
  close_bit_reader(decoder.reader);
  if (writer.file) std::fclose(writer.file);
}

void print_music_specs(const format::CodingParams& params, std::FILE* stream) {
  const format::FrameHeader& h = *params.frame_header;
  const int mode = h.mode & 3;
  std::fprintf(stream, "  music specs: layer%s, %s, %dkbps, %5lukHz\n",
               format::layer_label(h.layer), format::MODE_LABELS[mode], format::bitrate_kbps(h),
               static_cast<unsigned long>(format::sample_rate_hz(h)));
  std::fflush(stream);
}

void run_frame_loop(DecoderRun& run) {
  DecodedFrame frame;
  while (decode_next_frame(run.decoder, run.pcm, frame)) {
    if (frame.number == 0) first_frame_actions(run);
    std::fprintf(stderr, "Frame:%6" PRIu64 "\r", frame.number);
    std::fflush(stderr);
    write_pcm(run.writer, run.pcm, frame.samples_per_channel, frame.channels);
    if (frame.clipped > 0) std::fprintf(format::console(), "%d samples clipped\n", frame.clipped);
  }
}

}  // namespace decoder
