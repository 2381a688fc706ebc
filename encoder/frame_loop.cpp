/*
 * Turns one frame of PCM into coded bits: subband analysis, scale factors, a psychoacoustic model,
 * bit allocation, then header, side information and quantized samples. Every step works on the
 * arrays inside EncoderRun, so the order of the calls is the data flow. `avail_bits` starts as the
 * frame's budget, is reduced by the allocation to what stays unused, and is then written as zero
 * stuffing. With the DAB stage on, a frame is coded into that stage's writer and reaches the run's
 * writer one frame later.
 */
#include "encoder/frame_loop.h"

#include "encoder/bit_allocation.h"
#include "encoder/dab_frame.h"
#include "encoder/payload_writer.h"
#include "encoder/quantize.h"
#include "encoder/scale_factors.h"
#include "encoder/scfsi.h"
#include "format/crc.h"
#include "format/dab_tail.h"
#include "format/memory.h"

namespace encoder {
namespace {

bool joint_requested(const EncoderRun& run) {
  return run.params.requested_mode == format::MODE_JOINT;
}

// Model 1 fills every channel's SMR row itself; model 2 runs once per channel.
void run_model_l1(EncoderRun& run) {
  if (run.model == MODEL_1) {
    psycho_model1_l1(run.model1, run.pcm_frame, run.scale_max, run.smr, run.params, run.cpu_path);
    return;
  }
  // The model takes the rate in Hz, hence the factor 1000. `model2_smr` holds one channel at a
  // time and is reused by the next pass, so its values are copied to the channel's row at once.
  const double rate_hz = 1000 * format::sample_rate_khz(run.header);
  for (int ch = 0; ch < run.params.channels; ++ch) {
    psycho_model2(run.pcm_frame[ch], run.model2_history[ch], ch, run.header.layer, run.model2_smr,
                  rate_hz, run.model2, run.cpu_path);
    for (int sb = 0; sb < SUBBANDS; ++sb) run.smr[ch][sb] = run.model2_smr[sb];
  }
}

void run_model_l2(EncoderRun& run) {
  if (run.model == MODEL_1) {
    psycho_model1_l2(run.model1, run.pcm_frame, run.scale_max, run.smr, run.params, run.cpu_path);
    return;
  }
  run_model_l1(run);  // model 2 is the same per-channel call, told the layer
}

void encode_frame_l1(EncoderRun& run) {
  format::CodingParams& p = run.params;
  analyze_frame(run);
  compute_scale_factors_l1(*run.subband_samples, run.sf_index, p.channels, run.cpu_path);
  // Whether this frame really becomes joint is decided only inside the allocation, so the mid
  // signal and its scale factors are prepared for every frame of a joint request.
  if (joint_requested(run)) {
    combine_stereo_l1(*run.subband_samples, *run.mid_samples);
    compute_scale_factors_l1(run.mid_samples.get(), &run.mid_sf_index, 1, run.cpu_path);
  }
  scale_maxima_l1(run.sf_index, p, run.scale_max);
  run_model_l1(run);
  // This call may change the header's mode, mode extension and bound. The CRC and the header are
  // therefore produced after it; written earlier, they could disagree with the allocation that
  // follows them.
  allocate_bits_l1(run.smr, run.allocation, run.avail_bits, p);
  uint32_t crc = 0;
  if (run.header.has_crc) crc = format::frame_crc_l1(p, run.allocation);
  write_frame_header(p, run.writer);
  if (run.header.has_crc) write_crc_word(crc, run.writer);
  write_allocation_l1(run.allocation, p, run.writer);
  write_scale_factors_l1(run.sf_index, run.allocation, p, run.writer);
  quantize_subbands_l1(run.sf_index, *run.subband_samples, run.mid_sf_index, *run.mid_samples,
                       run.allocation, *run.quantized, p, run.cpu_path);
  write_samples_l1(*run.quantized, run.allocation, p, run.writer);
}

void encode_frame_l2(EncoderRun& run, BitWriter& out) {
  format::CodingParams& p = run.params;
  analyze_frame(run);
  compute_scale_factors_l2(*run.subband_samples, run.sf_index, p.channels, p.sblimit, run.cpu_path);
  scale_maxima_l2(run.sf_index, p, run.scale_max);
  if (joint_requested(run)) {
    combine_stereo_l2(*run.subband_samples, *run.mid_samples, p.sblimit);
    compute_scale_factors_l2(run.mid_samples.get(), &run.mid_sf_index, 1, p.sblimit, run.cpu_path);
  }
  run_model_l2(run);
  // The selection has to precede the allocation, which charges each newly opened subband for the
  // scale factors its scfsi says are sent.
  select_scfsi(run.sf_index, run.scfsi, p);
  allocate_bits_l2(run.smr, run.scfsi, run.allocation, run.avail_bits, p);
  // This passes the previous frame to `run.writer`, while the current one goes to `out`, the DAB
  // stage's own writer. It has to happen before finish_dab_frame adds the current frame to the
  // held bytes.
  if (run.dab.enabled)
    take_scf_crc(run.dab,
                 format::scf_crc(run.allocation, run.scfsi, run.sf_index, p.channels, p.sblimit),
                 run.writer);
  uint32_t crc = 0;
  if (run.header.has_crc) crc = format::frame_crc_l2(p, run.allocation, run.scfsi);
  write_frame_header(p, out);
  if (run.header.has_crc) write_crc_word(crc, out);
  write_allocation_l2(run.allocation, p, out);
  write_scale_factors_l2(run.allocation, run.scfsi, run.sf_index, p, out);
  quantize_subbands_l2(run.sf_index, *run.subband_samples, run.mid_sf_index, *run.mid_samples,
                       run.allocation, *run.quantized, p, run.cpu_path);
  write_samples_l2(*run.quantized, run.allocation, p, out);
}

// The unused bits are zeros, sixteen to a field.
void write_stuffing(EncoderRun& run, BitWriter& out) {
  // With 35 bits left the fields are 16, 16 and 3 bits; with none left nothing is written.
  for (int left = run.avail_bits; left > 0; left -= 16) write_bits(out, 0, left < 16 ? left : 16);
}

// Layer II only: the frame goes to the DAB stage's own writer, the tail's bytes off its budget.
uint32_t encode_dab_frame(EncoderRun& run) {
  BitWriter& out = run.dab.frame_writer;
  // Counted on the frame's own writer, because `run.writer` receives the previous frame during
  // this call. The difference includes the tail.
  const uint32_t start = bits_written(out);
  run.avail_bits = dab_budget_bits(run.dab, run.avail_bits);
  encode_frame_l2(run, out);
  write_stuffing(run, out);
  finish_dab_frame(run.dab);
  ++run.frame_count;
  return bits_written(out) - start;
}

}  // namespace

// The parameters point at this run's own header, so a mode chosen during allocation shows up in
// `run.header` too.
EncoderRun::EncoderRun() { params.frame_header = &header; }

void allocate_working_arrays(EncoderRun& run) {
  run.subband_samples = format::obtain_block<SubbandSamples>();
  run.mid_samples = format::obtain_block<MidSamples>();
  run.quantized = format::obtain_block<Quantized>();
  run.cursors = format::obtain_block<AnalysisCursors>();
}

void analyze_frame(EncoderRun& run) {
  AnalysisCursors& cursor = *run.cursors;
  const int parts = run.header.layer == 1 ? 1 : PARTS;
  for (int part = 0; part < parts; ++part)
    for (int t = 0; t < PART_TIMES; ++t)
      for (int ch = 0; ch < run.params.channels; ++ch) {
        analyze_subbands(run.analysis, cursor[ch], (*run.subband_samples)[ch][part][t], ch,
                         run.cpu_path);
      }
}

uint32_t encode_frame(EncoderRun& run) {
  for (int ch = 0; ch < MAX_CHANNELS; ++ch) (*run.cursors)[ch] = run.pcm_frame[ch];
  run.avail_bits = next_frame_bits(run.pacing, run.header);
  if (run.dab.enabled) return encode_dab_frame(run);
  if (run.header.layer == 1)
    encode_frame_l1(run);
  else
    encode_frame_l2(run, run.writer);
  write_stuffing(run, run.writer);
  const uint32_t total = bits_written(run.writer);
  // The subtraction is modulo 2^32, so the frame's size stays right when the running total wraps.
  const uint32_t frame_bits = total - run.bits_at_frame_end;
  run.bits_at_frame_end = total;
  ++run.frame_count;
  return frame_bits;
}

void start_dab_frames(EncoderRun& run, const DabSettings& settings) {
  // The allocation reads this flag to set the CRC word's bits aside, so it must be on before the
  // first frame is coded.
  run.header.has_crc = 1;
  start_dab(run.dab, settings, run.params);
}

uint64_t frames_released(const EncoderRun& run) {
  // `frame_count` already includes a frame that is still held: after coding three DAB frames the
  // result is 2.
  return run.frame_count - (run.dab.holding ? 1 : 0);
}

void close_run_output(EncoderRun& run) {
  if (!run.dab.enabled) return close_bit_writer(run.writer);
  // The held frame must go out before `run.writer` closes and gives up its sink. DAB output is
  // whole frames, so closing drops the empty byte each writer has open.
  flush_held_frame(run.dab, run.writer);
  close_bit_writer_whole(run.writer);
  close_bit_writer_whole(run.dab.frame_writer);
}

}  // namespace encoder
