#include "decoder/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "decoder/dequantize.h"
#include "decoder/frame_parser.h"
#include "format/crc.h"
#include "format/memory.h"

namespace decoder {
namespace {

// Rows of `n` values of each channel, interleaved into pcm. The channel count as a constant
// lets the compiler interleave whole vectors.
template <int CHANNELS>
void interleave_rows(const PcmFrame& frame, int times, int n, int16_t* pcm) {
  for (int t = 0; t < times; ++t) {
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < CHANNELS; ++c) pcm[CHANNELS * i + c] = frame[c][t][i];
    pcm += CHANNELS * n;
  }
}

// Synthesizes the run's `times` sample times into the frame's PCM and interleaves it into pcm.
int synthesize(FrameDecoder& d, SynthesisRun& run, int16_t* pcm) {
  run.channels = d.params.channels == 1 ? 1 : 2;
  for (int c = 0; c < 2; ++c) run.out[c] = (*d.pcm_frame)[c];
  const int clipped = d.rate_divisor == 2 ? synthesize_run_half(d.synthesis, run, d.cpu_path)
                                          : synthesize_run_full(d.synthesis, run, d.cpu_path);
  const int n = d.rate_divisor == 2 ? 16 : 32;
  if (run.channels == 1)
    interleave_rows<1>(*d.pcm_frame, run.times, n, pcm);
  else
    interleave_rows<2>(*d.pcm_frame, run.times, n, pcm);
  return clipped;
}

// What decoding one frame came to: a CRC word that did not match (nothing read after the side
// information), or the number of samples the synthesis limited to 16 bits.
struct FrameOutcome {
  bool crc_failed = false;
  int clipped = 0;
};

FrameOutcome decode_frame_l1(FrameDecoder& d, bool has_crc, uint32_t crc_word, int16_t* pcm) {
  BitReader& r = d.reader;
  read_allocation_l1(r, d.allocation, d.params);
  // The CRC covers the header and the allocation.
  if (d.skim)
    return {.crc_failed = has_crc && format::frame_crc_l1(d.params, d.allocation) != crc_word};
  read_scale_factors_l1(r, d.allocation, d.sf_index, d.params);
  if (has_crc && format::frame_crc_l1(d.params, d.allocation) != crc_word)
    return {.crc_failed = true};
  plan_samples_l1(d.allocation, d.sf_index, d.params, d.rate_divisor, d.plan_l1);
  // Subbands without codes stay 0 for the whole frame; the plan writes only the others.
  SubbandValues* values = d.frame_values->time;
  std::memset(values, 0, sizeof(FrameValues));
  for (int t = 0; t < TIMES_PER_FRAME; ++t) read_samples_l1(r, d.plan_l1, values[t]);
  SynthesisRun run;
  run.times = TIMES_PER_FRAME;
  for (int t = 0; t < TIMES_PER_FRAME; ++t)
    for (int c = 0; c < 2; ++c) run.rows[c][t] = values[t][c][0];
  return {.clipped = synthesize(d, run, pcm)};
}

FrameOutcome decode_frame_l2(FrameDecoder& d, bool has_crc, uint32_t crc_word, int16_t* pcm) {
  BitReader& r = d.reader;
  read_allocation_l2(r, d.allocation, d.params);
  if (d.skim) {
    // The CRC covers the header, the allocation and the scfsi.
    read_scfsi_l2(r, d.scfsi, d.allocation, d.params);
    return {.crc_failed =
                has_crc && format::frame_crc_l2(d.params, d.allocation, d.scfsi) != crc_word};
  }
  read_scale_factors_l2(r, d.scfsi, d.allocation, d.sf_index, d.params);
  if (has_crc && format::frame_crc_l2(d.params, d.allocation, d.scfsi) != crc_word)
    return {.crc_failed = true};
  if (d.dab) conceal_scf_crc_errors(*d.dab, d.allocation, d.scfsi, d.sf_index, d.params);
  plan_granules_l2(d.allocation, d.sf_index, d.params, d.plan_l2);
  // Subbands without codes stay 0 for the whole frame; the plan writes only the others.
  SubbandValues* values = d.frame_values->time;
  std::memset(values, 0, sizeof(FrameValues));
  for (int g = 0; g < TIMES_PER_FRAME; ++g) read_granule_l2(r, d.plan_l2, g / 4, values[g]);
  SynthesisRun run;
  run.times = 3 * TIMES_PER_FRAME;
  for (int g = 0; g < TIMES_PER_FRAME; ++g)
    for (int p = 0; p < 3; ++p)
      for (int c = 0; c < 2; ++c) run.rows[c][3 * g + p] = values[g][c][p];
  return {.clipped = synthesize(d, run, pcm)};
}

}  // namespace

FrameDecoder::FrameDecoder() { params.frame_header = &header; }

void allocate_working_arrays(FrameDecoder& d) {
  d.pcm_frame = format::obtain_block<PcmFrame>();
  d.frame_values = format::obtain_block<FrameValues>();
}

void decode_frame(FrameDecoder& d, int16_t (&pcm)[MAX_FRAME_VALUES], DecodedFrame& frame) {
  read_bits(d.reader, format::SYNC_LEN);  // the syncword, which the caller has found
  read_frame_header(d.reader, d.params);
  const bool has_crc = d.header.has_crc != 0;
  frame = DecodedFrame{};
  frame.number = d.frames_found++;
  frame.channels = d.params.channels == 1 ? 1 : 2;
  const uint32_t crc_word = has_crc ? read_crc_word(d.reader) : 0;
  if (d.dab) begin_dab_frame(*d.dab);
  const int layer = d.header.layer;
  FrameOutcome outcome;
  // Frames of other layers are skipped by the next search. Skimmed, a frame without a CRC word
  // is known from its header: nothing after it is read.
  const bool parsed = has_crc || !d.skim;
  if (parsed && layer == 1)
    outcome = decode_frame_l1(d, has_crc, crc_word, pcm);
  else if (parsed && layer == 2)
    outcome = decode_frame_l2(d, has_crc, crc_word, pcm);
  if (layer == 1 || layer == 2)
    frame.samples_per_channel =
        (layer == 1 ? format::SAMPLES_PER_FRAME_L1 : format::SAMPLES_PER_FRAME_L2) / d.rate_divisor;
  if (outcome.crc_failed) {
    // One frame's duration of silence in place of the frame.
    ++d.crc_failures;
    frame.crc_failed = true;
    std::fill_n(pcm, frame.samples_per_channel * frame.channels, int16_t{0});
  }
  frame.clipped = outcome.clipped;
  if ((layer == 1 || layer == 2) && !outcome.crc_failed)
    frame.synthesis_steps = layer == 1 ? TIMES_PER_FRAME : 3 * TIMES_PER_FRAME;
  if (d.dab) {
    read_dab_tail(*d.dab, d.reader.buffer, d.reader.fill, format::frame_length_bytes(d.header),
                  d.params);
    frame.scf_crc_checked = d.dab->checked;
    frame.scf_crc_failed_groups = d.dab->failed_groups;
  }
}

}  // namespace decoder
