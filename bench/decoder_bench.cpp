// Decoder reconstruction speed: synthesis and dequantization of one stereo Layer II frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "decoder/dequantize.h"
#include "decoder/synthesis.h"

namespace {

// Every value stays within 0.05 of zero, and channel 1 runs through the sine at twice the rate of
// channel 0.
void fill_values(float (&values)[2][3][32]) {
  for (int c = 0; c < 2; ++c)
    for (int p = 0; p < 3; ++p)
      for (int sb = 0; sb < 32; ++sb)
        values[c][p][sb] = static_cast<float>(0.05 * std::sin(0.37 * (c + 1) * (p + 3 * sb)));
}

// 12 granules x 3 sample times x 2 channels: 1152 stereo sample frames.
template <bool Half>
void BM_SynthesizeFrame(benchmark::State& state) {
  // The synthesis state lives across iterations, so only the very first pass starts from a fresh
  // one.
  decoder::SynthesisState synth;
  float values[2][3][32];
  int16_t pcm[2][3][32];
  fill_values(values);
  for (auto _ : state) {
    int clipped = 0;
    // The same three sample times are fed in for all 12 granules, which makes 72 synthesis calls
    // per iteration.
    for (int g = 0; g < 12; ++g)
      for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 2; ++c)
          clipped += Half ? decoder::synthesize_half(synth, values[c][p], c, pcm[c][p])
                          : decoder::synthesize_full(synth, values[c][p], c, pcm[c][p]);
    benchmark::DoNotOptimize(clipped);
    benchmark::DoNotOptimize(pcm);
  }
  // Half rate counts 576 output sample frames per iteration instead of 1152.
  state.SetItemsProcessed(state.iterations() * 1152 / (Half ? 2 : 1));
}
BENCHMARK(BM_SynthesizeFrame<false>);
BENCHMARK(BM_SynthesizeFrame<true>);

void BM_DequantizeFrameL2(benchmark::State& state) {
  format::FrameHeader header;
  header.layer = 2;
  header.bitrate_index = 10;  // 192 kbps stereo 44.1 kHz: table 1, sblimit 30
  format::CodingParams params;
  params.frame_header = &header;
  format::derive_frame_params(params);
  // Zero initialization matters for subbands 30 and 31, which the loop below does not reach.
  uint8_t allocation[2][32] = {}, sf_index[2][3][32] = {};
  uint16_t codes[2][3][32] = {};
  float values[2][3][32];
  for (int c = 0; c < 2; ++c)
    for (int sb = 0; sb < 30; ++sb) {
      // Allocations cycle through 1, 2 and 3 over the subbands.
      allocation[c][sb] = static_cast<uint8_t>(1 + sb % 3);
      for (int p = 0; p < 3; ++p) {
        // The largest index is 29 + 2 = 31.
        sf_index[c][p][sb] = static_cast<uint8_t>(sb + p);
        // Evaluated left to right, this stays within 0 to 4: subband 3 gives 21 % 5 = 1.
        codes[c][p][sb] = static_cast<uint16_t>(sb * 7 % 5);
      }
    }
  for (auto _ : state) {
    // g / 4 maps granules 0-3, 4-7 and 8-11 to parts 0, 1 and 2, matching the three rows of scale
    // factor indices per channel.
    for (int g = 0; g < 12; ++g)
      decoder::dequantize_l2(allocation, sf_index, codes, values, params, g / 4, 1);
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(state.iterations() * 1152);
}
BENCHMARK(BM_DequantizeFrameL2);

}  // namespace
