#include "decoder/frame_loop.h"

#include <cinttypes>
#include <cstring>

#include "decoder/dequantize.h"
#include "decoder/frame_parser.h"
#include "format/crc.h"
#include "format/memory.h"

namespace decoder {
namespace {

constexpr int TIMES_PER_FRAME = 12;  // Layer I sample times, Layer II granules

int synthesize(DecoderRun& run, const float (&values)[SUBBANDS], int ch, int16_t (&out)[SUBBANDS]) {
  return run.settings.rate_divisor == 2 ? synthesize_half(run.synthesis, values, ch, out)
                                        : synthesize_full(run.synthesis, values, ch, out);
}

// Returns the samples clipped in the frame, or -1 when its CRC failed.
int decode_frame_l1(DecoderRun& run, bool has_crc, uint32_t crc_word) {
  BitReader& r = run.reader;
  read_allocation_l1(r, run.allocation, run.params);
  read_scale_factors_l1(r, run.allocation, run.sf_index, run.params);
  if (has_crc && format::frame_crc_l1(run.params, run.allocation) != crc_word) return -1;
  int clipped = 0;
  for (int t = 0; t < TIMES_PER_FRAME; ++t) {
    read_sample_codes_l1(r, *run.sample_codes, run.allocation, run.params);
    dequantize_l1(run.allocation, run.sf_index, *run.sample_codes, *run.subband_values, run.params,
                  run.settings.rate_divisor);
    for (int c = 0; c < run.params.channels; ++c)
      clipped += synthesize(run, (*run.subband_values)[c][0], c, (*run.pcm_block)[c][0]);
    write_pcm(run.writer, *run.pcm_block, 1, run.params);
  }
  return clipped;
}

int decode_frame_l2(DecoderRun& run, bool has_crc, uint32_t crc_word) {
  BitReader& r = run.reader;
  read_allocation_l2(r, run.allocation, run.params);
  read_scale_factors_l2(r, run.scfsi, run.allocation, run.sf_index, run.params);
  if (has_crc && format::frame_crc_l2(run.params, run.allocation, run.scfsi) != crc_word) return -1;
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
  return clipped;
}

void first_frame_actions(DecoderRun& run) {
  print_music_specs(run.params, format::console());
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
  int clipped = 0;
  // Frames of other layers (III, or the reserved code) are counted and skipped by the next search.
  if (run.header.layer == 1)
    clipped = decode_frame_l1(run, has_crc, crc_word);
  else if (run.header.layer == 2)
    clipped = decode_frame_l2(run, has_crc, crc_word);
  if (clipped < 0) {
    ++run.crc_failures;
    replace_bad_frame(run);
    clipped = 0;
  }
  if (clipped > 0) std::fprintf(format::console(), "%d samples clipped\n", clipped);
}

}  // namespace

DecoderRun::DecoderRun() { params.frame_header = &header; }

DecoderRun::~DecoderRun() {
  close_bit_reader(reader);
  if (writer.file) std::fclose(writer.file);
  format::release_block(pcm_block);
  format::release_block(sample_codes);
  format::release_block(subband_values);
}

void allocate_working_arrays(DecoderRun& run) {
  run.pcm_block = static_cast<PcmBlock*>(format::alloc_zeroed(sizeof(PcmBlock)));
  run.sample_codes = static_cast<SampleCodes*>(format::alloc_zeroed(sizeof(SampleCodes)));
  run.subband_values = static_cast<SubbandValues*>(format::alloc_zeroed(sizeof(SubbandValues)));
}

void print_music_specs(const format::CodingParams& params, std::FILE* stream) {
  const format::FrameHeader& h = *params.frame_header;
  const int mode = h.mode & 3;
  std::fprintf(stream, "  music specs: layer%s, %s, %dkbps, %5lukHz\n",
               format::layer_label(h.layer), format::MODE_LABELS[mode], format::bitrate_kbps(h),
               static_cast<unsigned long>(format::sample_rate_hz(h)));
  std::fflush(stream);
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
