// One model-1 call on a frame of tone and noise, per layer.
#include <benchmark/benchmark.h>

#include <cmath>

#include "encoder/psycho1/psycho_model1.h"
#include "simd/cpu_path.h"

namespace {

// The path OSTREL_CPU and the processor choose, as a coder created now would take.
const simd::CpuPath PATH = simd::detect_cpu_path();

void model1_frame(benchmark::State& bench_state, int layer) {
  format::FrameHeader header;
  header.layer = layer;
  header.bitrate_index = layer == 2 ? 10 : 6;
  format::CodingParams params;
  // `params` keeps a pointer to `header`, so the header fields are set before the derivation and
  // `header` has to outlive the calls below.
  params.frame_header = &header;
  format::derive_frame_params(params);
  static encoder::Model1State state;
  // The static state survives from one run of the benchmark to the next; resetting it gives each
  // run the same start, while iterations within a run share it.
  state = encoder::Model1State{};
  static encoder::PcmFrame pcm;
  encoder::ScaleMax scale_max;
  encoder::Smr smr;
  unsigned seed = 1;
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < 1152; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The noise spans 0 - 512 to 1023 - 512, so the sum stays within -10512..10511 and fits
      // int16_t.
      pcm[ch][i] = static_cast<int16_t>(10000.0 * std::sin(0.06 * i * (ch + 1)) +
                                        static_cast<int>((seed >> 16) & 0x3FF) - 512);
    }
  for (auto& row : scale_max)
    for (double& v : row) v = 0.1;
  for (auto _ : bench_state) {
    if (layer == 2)
      encoder::psycho_model1_l2(state, pcm, scale_max, smr, params, PATH);
    else
      encoder::psycho_model1_l1(state, pcm, scale_max, smr, params, PATH);
    benchmark::DoNotOptimize(smr);
  }
}

void BM_Model1FrameL2(benchmark::State& s) { model1_frame(s, 2); }
void BM_Model1FrameL1(benchmark::State& s) { model1_frame(s, 1); }
BENCHMARK(BM_Model1FrameL2);
BENCHMARK(BM_Model1FrameL1);

}  // namespace
