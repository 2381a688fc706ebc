// Decoder reconstruction speed: synthesis and dequantization of one stereo Layer II frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "decoder/granule_l2.h"
#include "decoder/synthesis.h"
#include "simd/cpu_path.h"

namespace {

// The path OSTREL_CPU and the processor choose, as a coder created now would take.
const simd::CpuPath PATH = simd::detect_cpu_path();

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
  decoder::SynthesisState synth;
  float values[2][3][32];
  int16_t pcm[2][3][32];
  fill_values(values);
  for (auto _ : state) {
    int clipped = 0;
    for (int g = 0; g < 12; ++g)
      for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 2; ++c)
          clipped += Half ? decoder::synthesize_half(synth, values[c][p], c, pcm[c][p], PATH)
                          : decoder::synthesize_full(synth, values[c][p], c, pcm[c][p], PATH);
    benchmark::DoNotOptimize(clipped);
    benchmark::DoNotOptimize(pcm);
  }
  state.SetItemsProcessed(state.iterations() * 1152 / (Half ? 2 : 1));
}
BENCHMARK(BM_SynthesizeFrame<false>);
BENCHMARK(BM_SynthesizeFrame<true>);

// The same frame as one run of 36 sample times, as the frame decoder synthesizes it.
template <bool Half>
void BM_SynthesizeFrameRun(benchmark::State& state) {
  decoder::SynthesisState synth;
  float values[2][3][32];
  int16_t pcm[2][decoder::MAX_RUN_TIMES][32];
  fill_values(values);
  decoder::SynthesisRun run;
  run.channels = 2;
  run.times = 36;
  for (int c = 0; c < 2; ++c) {
    run.out[c] = pcm[c];
    for (int t = 0; t < 36; ++t) run.rows[c][t] = values[c][t % 3];
  }
  for (auto _ : state) {
    const int clipped = Half ? decoder::synthesize_run_half(synth, run, PATH)
                             : decoder::synthesize_run_full(synth, run, PATH);
    benchmark::DoNotOptimize(clipped);
    benchmark::DoNotOptimize(pcm);
  }
  state.SetItemsProcessed(state.iterations() * 1152 / (Half ? 2 : 1));
}
BENCHMARK(BM_SynthesizeFrameRun<false>);
BENCHMARK(BM_SynthesizeFrameRun<true>);

// The 12 granules of one frame read and dequantized from bytes in one pass each, after the
// frame's plan.
void BM_DequantizeFrameL2(benchmark::State& state) {
  format::FrameHeader header;
  header.layer = 2;
  header.bitrate_index = 10;  // 192 kbps stereo 44.1 kHz: table 1, sblimit 30
  format::CodingParams params;
  params.frame_header = &header;
  format::derive_frame_params(params);
  uint8_t allocation[2][32] = {}, sf_index[2][3][32] = {};
  for (int c = 0; c < 2; ++c)
    for (int sb = 0; sb < 30; ++sb) {
      allocation[c][sb] = static_cast<uint8_t>(1 + sb % 3);
      for (int p = 0; p < 3; ++p) sf_index[c][p][sb] = static_cast<uint8_t>(sb + p);
    }
  uint8_t bytes[4096];
  for (int i = 0; i < 4096; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  float values[2][3][32];
  for (auto _ : state) {
    decoder::GranulePlanL2 plan;
    decoder::plan_granules_l2(allocation, sf_index, params, plan);
    decoder::BitReader reader;
    decoder::start_bit_reader(reader, bytes, sizeof bytes);
    for (int g = 0; g < 12; ++g) decoder::read_granule_l2(reader, plan, g / 4, values);
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(state.iterations() * 1152);
}
BENCHMARK(BM_DequantizeFrameL2);

}  // namespace
