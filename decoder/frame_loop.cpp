/*
 * Drives decoding to the end of the input: each pass decodes one frame into run.pcm, reports
 * progress and hands the samples to the writer.
 */
#include "decoder/frame_loop.h"

#include <cinttypes>

#include "format/fatal.h"

namespace decoder {
namespace {

void first_frame_actions(DecoderRun& run) {
  const format::CodingParams& params = run.decoder.params;
  format::print_music_specs(*params.frame_header, format::console());
  std::fflush(format::console());
  if (run.settings.rate_divisor == 2) {
    std::fprintf(format::console(), "  half rate decoding...\n");
    std::fflush(format::console());
  }
  if (run.settings.output_type == OUTPUT_WAVE) build_wave_header(run.writer, params);
}

}  // namespace

void run_frame_loop(DecoderRun& run) {
  DecodedFrame frame;
  while (decode_next_frame(run.decoder, run.pcm, frame)) {
    // Must follow the decode, which fills params, and precede write_pcm, so that the wave header
    // is built before the first samples are handed over.
    if (frame.number == 0) first_frame_actions(run);
    std::fprintf(stderr, "Frame:%6" PRIu64 "\r", frame.number);
    std::fflush(stderr);
    write_pcm(run.writer, run.pcm, frame.samples_per_channel, frame.channels);
    if (frame.clipped > 0) std::fprintf(format::console(), "%d samples clipped\n", frame.clipped);
  }
}

}  // namespace decoder
