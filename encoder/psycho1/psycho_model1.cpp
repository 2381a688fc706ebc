#include "encoder/psycho1/psycho_model1.h"

#include <algorithm>

#include "encoder/psycho1/line_levels.h"
#include "encoder/psycho1/maskers.h"
#include "encoder/psycho1/threshold.h"
#include "encoder/settings.h"

namespace encoder {
namespace {

// The points in which the two variants differ.
struct Variant {
  int layer;
  int new_samples;
  int ring_size;
  int block_offset;  // from the write position to the block start, 192 samples before it
  int fft_size;
  void (*window_block)(double*);
  void (*power_spectrum)(const double*, SpectrumLine*, simd::CpuPath);
  void (*subband_levels)(const SpectrumLine*, double*);
  int (*find_tonal)(SpectrumLine*);
};

// The ring holds new_samples + 256 values in both variants, so storing a frame leaves the 256
// samples before it intact, more than the 192 the block reaches back for.
constexpr Variant LAYER1 = {.layer = 1,
                            .new_samples = 384,
                            .ring_size = Model1State::RING_SIZE_L1,
                            .block_offset = 448,
                            .fft_size = 512,
                            .window_block = window_block_l1,
                            .power_spectrum = power_spectrum_l1,
                            .subband_levels = subband_levels_l1,
                            .find_tonal = find_tonal_l1};
constexpr Variant LAYER2 = {.layer = 2,
                            .new_samples = 1152,
                            .ring_size = Model1State::RING_SIZE_L2,
                            .block_offset = 1216,
                            .fft_size = 1024,
                            .window_block = window_block_l2,
                            .power_spectrum = power_spectrum_l2,
                            .subband_levels = subband_levels_l2,
                            .find_tonal = find_tonal_l2};

// Binds the run's tables: a run never changes layer or sampling frequency.
void first_call(Model1State& state, const Variant& variant, int rate) {
  state.bands = &load_critical_bands(variant.layer, rate);
  state.table = load_threshold_table(variant.layer, rate);
  map_lines_to_entries(state.lines, state.table);
  state.ready = true;
}

// Fills `block` with the channel's next N history values after storing the new samples.
void take_block(Model1State& state, const Variant& variant, const int16_t* pcm, int ch,
                double* block) {
  // Layer II, first frame: w = 256 fills 256 .. 1407, and the block is 64 .. 1087, that is 192
  // older and 832 new samples. The position becomes 0, so the next block starts at 1216 and takes
  // 192 values there and 832 from the ring's start. The frame's last 320 samples enter only the
  // following block.
  double* ring = state.ring[ch];
  const int size = variant.ring_size;
  const int w = state.position[ch];
  // Each pass in two runs, up to the ring's end and on from its start.
  const int first = std::min(variant.new_samples, size - w);
  for (int i = 0; i < first; ++i) ring[w + i] = pcm[i] / 32768.0;
  for (int i = first; i < variant.new_samples; ++i) ring[w + i - size] = pcm[i] / 32768.0;
  const int from = (w + variant.block_offset) % size;
  const int run = std::min(variant.fft_size, size - from);
  std::copy(ring + from, ring + from + run, block);
  std::copy(ring, ring + variant.fft_size - run, block + run);
  state.position[ch] = (w + variant.new_samples) % size;
}

// Returns the tonal and noise maskers of the windowed block, thinned.
MaskerLists find_maskers(Model1State& state, const Variant& variant, const double* block,
                         double* subband_level, simd::CpuPath path) {
  SpectrumLine* lines = state.lines;
  variant.power_spectrum(block, lines, path);
  variant.subband_levels(lines, subband_level);
  MaskerLists lists;
  lists.tonal = variant.find_tonal(lines);
  lists.noise = find_noise(lines, variant.fft_size / 2, *state.bands, state.table);
  decimate_maskers(lines, lists, state.table);
  return lists;
}

void run_model(Model1State& state, const Variant& variant, const PcmFrame& pcm_frame,
               const ScaleMax& scale_max, Smr& smr, const format::CodingParams& params,
               simd::CpuPath path) {
  const format::FrameHeader& header = *params.frame_header;
  if (!state.ready) first_call(state, variant, rate_index(header));
  const int bitrate_per_channel = format::bitrate_kbps(header) / params.channels;

  double block[2 * MODEL1_MAX_LINES];
  double subband_level[MAX_CHANNELS * SUBBANDS];
  for (int ch = 0; ch < params.channels; ++ch) {
    take_block(state, variant, pcm_frame[ch], ch, block);
    variant.window_block(block);
    // power_spectrum resets level, kind and next of every line.
    const MaskerLists lists =
        find_maskers(state, variant, block, subband_level + ch * SUBBANDS, path);
    global_threshold(state.lines, lists, state.table, bitrate_per_channel);
    double min_threshold[SUBBANDS];
    if (variant.layer == 2) {
      minimum_threshold_l2(state.table, params.sblimit, min_threshold);
      compute_smr_l2(subband_level + ch * SUBBANDS, scale_max[ch], min_threshold, params.sblimit,
                     smr[ch]);
    } else {
      minimum_threshold_l1(state.table, min_threshold);
      compute_smr_l1(subband_level + ch * SUBBANDS, scale_max[ch], min_threshold, smr[ch]);
    }
  }
}

}  // namespace

void psycho_model1_l2(Model1State& state, const PcmFrame& pcm_frame, const ScaleMax& scale_max,
                      Smr& smr, const format::CodingParams& params, simd::CpuPath path) {
  run_model(state, LAYER2, pcm_frame, scale_max, smr, params, path);
}

void psycho_model1_l1(Model1State& state, const PcmFrame& pcm_frame, const ScaleMax& scale_max,
                      Smr& smr, const format::CodingParams& params, simd::CpuPath path) {
  run_model(state, LAYER1, pcm_frame, scale_max, smr, params, path);
}

}  // namespace encoder
