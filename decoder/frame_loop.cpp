#include "decoder/frame_loop.h"

#include <cinttypes>
#include <cstring>

#include "decoder/dequantize.h"
#include "decoder/frame_parser.h"
#include "format/crc.h"
#include "format/fatal.h"

namespace decoder {
namespace {

constexpr int TIMES_PER_FRAME = 12;  // Layer I sample times, Layer II granules

int synthesize(DecoderRun& run, const float (&values)[SUBBANDS], int ch, int16_t (&out)[SUBBANDS]) {
  return run.settings.rate_divisor == 2 ? synthesize_half(run.synthesis, values, ch, out)
                                        : synthesize_full(run.synthesis, values, ch, out);
}

// What decoding one frame came to: a CRC word that did not match (nothing read after the side
// information), or the number of samples the synthesis limited to 16 bits.
struct FrameOutcome {
  bool crc_failed = false;
  int clipped = 0;
};

FrameOutcome decode_frame_l1(DecoderRun& run, bool has_crc, uint32_t crc_word) {
  BitReader& r = run.reader;
  read_allocation_l1(r, run.allocation, run.params);
  read_scale_factors_l1(r, run.allocation, run.sf_index, run.params);
  if (has_crc && format::frame_crc_l1(run.params, run.allocation) != crc_word)
    return {.crc_failed = true};
  int clipped = 0;
  for (int t = 0; t < TIMES_PER_FRAME; ++t) {
    read_sample_codes_l1(r, *run.sample_codes, run.allocation, run.params);
    dequantize_l1(run.allocation, run.sf_index, *run.sample_codes, *run.subband_values, run.params,
                  run.settings.rate_divisor);
    for (int c = 0; c < run.params.channels; ++c)
      clipped += synthesize(run, (*run.subband_values)[c][0], c, (*run.pcm_block)[c][0]);
    write_pcm(run.writer, *run.pcm_block, 1, run.params);
  }
  return {.clipped = clipped};
}

FrameOutcome decode_frame_l2(DecoderRun& run, bool has_crc, uint32_t crc_word) {
  BitReader& r = run.reader;
  read_allocation_l2(r, run.allocation, run.params);
  read_scale_factors_l2(r, run.scfsi, run.allocation, run.sf_index, run.params);
  if (has_crc && format::frame_crc_l2(run.params, run.allocation, run.scfsi) != crc_word)
    return {.crc_failed = true};
  int clipped = 0;
  for (int g = 0; g < TIMES_PER_FRAME; ++g) {
    read_sample_codes_l2(r, *run.sample_codes, run.allocation, run.params);
    dequantize_l2(run.allocation, run.sf_index, *run.sample_codes, *run.subband_values, run.params,
                  g / 4, run.settings.rate_divisor);
    for (int p = 0; p < 3; ++p)
      for (int c = 0; c < run.params.channels; ++c)
        clipped += synthesize(run, (*run.subband_values)[c][p], c, (*run.pcm_block)[c][p]);
    write_pcm(run.writer, *run.pcm_block, 3, run.params);
  }
  return {.clipped = clipped};
}

void first_frame_actions(DecoderRun& run) {
  format::print_music_specs(run.header, format::console());
  std::fflush(format::console());
  if (run.settings.rate_divisor == 2) {
    std::fprintf(format::console(), "  half rate decoding...\n");
    std::fflush(format::console());
  }
  if (run.settings.output_type == OUTPUT_WAVE) build_wave_header(run.writer, run.params);
}

void decode_frame(DecoderRun& run) {
  read_frame_header(run.reader, run.params);
  const bool has_crc = run.header.has_crc != 0;
  if (run.frames_found == 0) first_frame_actions(run);
  std::fprintf(stderr, "Frame:%6" PRIu64 "\r", run.frames_found);
  ++run.frames_found;
  std::fflush(stderr);
  const uint32_t crc_word = has_crc ? read_crc_word(run.reader) : 0;
  FrameOutcome outcome;
  // Frames of other layers (III, or the reserved code) are counted and skipped by the next search.
  if (run.header.layer == 1)
    outcome = decode_frame_l1(run, has_crc, crc_word);
  else if (run.header.layer == 2)
    outcome = decode_frame_l2(run, has_crc, crc_word);
  if (outcome.crc_failed) {
    ++run.crc_failures;
    replace_bad_frame(run);
  }
  if (outcome.clipped > 0) std::fprintf(format::console(), "%d samples clipped\n", outcome.clipped);
}

}  // namespace

DecoderRun::DecoderRun() { params.frame_header = &header; }

void allocate_working_arrays(DecoderRun& run) {
  run.pcm_block = format::obtain_block<PcmBlock>();
  run.sample_codes = format::obtain_block<SampleCodes>();
  run.subband_values = format::obtain_block<SubbandValues>();
}

void replace_bad_frame(DecoderRun& run) {
  std::memset(*run.pcm_block, 0, sizeof(PcmBlock));
  const int blocks = run.header.layer == 1 ? 1 : 3;
  for (int t = 0; t < TIMES_PER_FRAME; ++t)
    write_pcm(run.writer, *run.pcm_block, blocks, run.params);
}

void run_frame_loop(DecoderRun& run) {
  while (find_sync(run.reader)) {
    decode_frame(run);
    if (run.reader.at_end) break;
  }
}

}  // namespace decoder
