// The analysis filterbank over one Layer II stereo frame (36 steps per channel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "encoder/analysis.h"
#include "encoder/scale_factors.h"
#include "simd/cpu_path.h"

namespace {

// The path OSTREL_CPU and the processor choose, as a coder created now would take.
const simd::CpuPath PATH = simd::detect_cpu_path();

struct FrameData {
  encoder::PcmFrame pcm;
  encoder::SubbandSamples subbands;
};

void BM_AnalysisFrameL2Stereo(benchmark::State& state) {
  auto data = std::make_unique<FrameData>();
  // A peak of 20000 keeps the sine within int16_t.
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < encoder::PCM_FRAME_SAMPLES; ++i)
      data->pcm[ch][i] = static_cast<int16_t>(20000 * std::sin(0.05 * i + ch));
  // Created once outside the timed loop, so the filter's history carries over from one pass to the
  // next.
  encoder::AnalysisState analysis;
  for (auto _ : state) {
    // Set back to the start of the frame in each pass, so that all read the same samples.
    const int16_t* cursor[2] = {data->pcm[0], data->pcm[1]};
    // Channels alternate at each time step, so the two histories in the one state are used in
    // turn.
    for (int part = 0; part < encoder::PARTS; ++part)
      for (int t = 0; t < encoder::PART_TIMES; ++t)
        for (int ch = 0; ch < 2; ++ch) {
          encoder::analyze_subbands(analysis, cursor[ch], data->subbands[ch][part][t], ch, PATH);
        }
    benchmark::DoNotOptimize(data->subbands[1][2][11][31]);
  }
  // Counts the samples of both channels, so the reported rate is twice that of stereo sample
  // frames.
  state.SetItemsProcessed(state.iterations() * 2 * encoder::PCM_FRAME_SAMPLES);
}
BENCHMARK(BM_AnalysisFrameL2Stereo);

void BM_ScaleFactorsFrameL2Stereo(benchmark::State& state) {
  auto data = std::make_unique<FrameData>();
  for (int ch = 0; ch < 2; ++ch)
    for (int p = 0; p < 3; ++p)
      for (int t = 0; t < 12; ++t)
        for (int sb = 0; sb < 32; ++sb)
          data->subbands[ch][p][t][sb] = std::sin(ch + p * 0.3 + t * 0.7 + sb * 1.1) / (1 + sb);
  // Lives outside the loop; each pass computes into the same array from unchanged subbands.
  encoder::SfIndex sf = {};
  for (auto _ : state) {
    encoder::compute_scale_factors_l2(data->subbands, sf, 2, 30, PATH);
    benchmark::DoNotOptimize(sf[1][2][29]);
  }
}
BENCHMARK(BM_ScaleFactorsFrameL2Stereo);

}  // namespace
