#include "decoder/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "decoder/dequantize.h"
#include "decoder/frame_parser.h"
#include "format/crc.h"
#include "format/memory.h"

namespace decoder {
namespace {

constexpr int TIMES_PER_FRAME = 12;  // Layer I sample times, Layer II granules

int synthesize(FrameDecoder& d, const float (&values)[SUBBANDS], int ch, int16_t (&out)[SUBBANDS]) {
  return d.rate_divisor == 2 ? synthesize_half(d.synthesis, values, ch, out, d.cpu_path)
                             : synthesize_full(d.synthesis, values, ch, out, d.cpu_path);
}

// Rows of `n` values of each channel, interleaved from pcm[at..]. The channel count as a
// constant lets the compiler interleave whole vectors.
template <int CHANNELS>
int interleave_rows(const PcmBlock& block, int blocks, int n, int16_t* pcm, int at) {
  for (int b = 0; b < blocks; ++b) {
    for (int t = 0; t < n; ++t)
      for (int c = 0; c < CHANNELS; ++c) pcm[at + CHANNELS * t + c] = block[c][b][t];
    at += CHANNELS * n;
  }
  return at;
}

// Interleaves `blocks` rows of the PCM block at pcm[at..] and returns the new position.
int interleave(const FrameDecoder& d, int blocks, int16_t* pcm, int at) {
  const int n = d.rate_divisor == 2 ? 16 : 32;
  return d.params.channels == 1 ? interleave_rows<1>(*d.pcm_block, blocks, n, pcm, at)
                                : interleave_rows<2>(*d.pcm_block, blocks, n, pcm, at);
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
  int clipped = 0, at = 0;
  for (int t = 0; t < TIMES_PER_FRAME; ++t) {
    read_sample_codes_l1(r, *d.sample_codes, d.allocation, d.params);
    dequantize_l1(d.allocation, d.sf_index, *d.sample_codes, *d.subband_values, d.params,
                  d.rate_divisor);
    for (int c = 0; c < d.params.channels; ++c)
      clipped += synthesize(d, (*d.subband_values)[c][0], c, (*d.pcm_block)[c][0]);
    at = interleave(d, 1, pcm, at);
  }
  return {.clipped = clipped};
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
  std::memset(d.subband_values.get(), 0, sizeof(SubbandValues));
  int clipped = 0, at = 0;
  for (int g = 0; g < TIMES_PER_FRAME; ++g) {
    read_granule_l2(r, d.plan_l2, g / 4, *d.subband_values);
    for (int p = 0; p < 3; ++p)
      for (int c = 0; c < d.params.channels; ++c)
        clipped += synthesize(d, (*d.subband_values)[c][p], c, (*d.pcm_block)[c][p]);
    at = interleave(d, 3, pcm, at);
  }
  return {.clipped = clipped};
}

}  // namespace

FrameDecoder::FrameDecoder() { params.frame_header = &header; }

void allocate_working_arrays(FrameDecoder& d) {
  d.pcm_block = format::obtain_block<PcmBlock>();
  d.sample_codes = format::obtain_block<SampleCodes>();
  d.subband_values = format::obtain_block<SubbandValues>();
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
  // Frames of other layers are skipped by the next search.
  if (layer == 1)
    outcome = decode_frame_l1(d, has_crc, crc_word, pcm);
  else if (layer == 2)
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
