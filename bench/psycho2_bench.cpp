// Model 2 cost per frame and channel, and of its FFT alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encoder/psycho2/fft_energy_phase.h"
#include "encoder/psycho2/psycho_model2.h"
#include "simd/cpu_path.h"

namespace {

// The path OSTREL_CPU and the processor choose, as a coder created now would take.
const simd::CpuPath PATH = simd::detect_cpu_path();

std::vector<int16_t> noise_row() {
  // The fixed seed gives every run the same samples, so timings compare like with like.
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> sample(-20000, 20000);
  std::vector<int16_t> row(1152);
  for (int16_t& v : row) v = static_cast<int16_t>(sample(rng));
  return row;
}

void BM_PsychoModel2(benchmark::State& bench) {
  const int layer = static_cast<int>(bench.range(0));
  const std::vector<int16_t> row = noise_row();
  // `history` and `state` live outside the timed loop, so what one call leaves in them is there
  // for the next.
  std::vector<int16_t> history(1056, 0);
  double smr[32];
  encoder::Model2State state;
  for (auto _ : bench) {
    encoder::psycho_model2(row.data(), history.data(), 0, layer, smr, 44100.0, state, PATH);
    benchmark::DoNotOptimize(smr);
  }
}
// Each Arg reaches the function as range(0), the layer, giving one separately reported benchmark
// per layer.
BENCHMARK(BM_PsychoModel2)->Arg(1)->Arg(2);

void BM_Model2Fft(benchmark::State& bench) {
  const std::vector<int16_t> row = noise_row();
  std::vector<double> re(1024), im(1024), energy(1024), phase(1024);
  for (auto _ : bench) {
    for (int i = 0; i < 1024; ++i) {
      // The transform gets writable pointers to `re` and `im`, so both are refilled on each pass;
      // the measured time therefore includes this copy of the first 1024 of the 1152 samples.
      re[i] = row[i];
      im[i] = 0.0;
    }
    encoder::fft_energy_phase(re.data(), im.data(), energy.data(), phase.data(), 1024, PATH);
    benchmark::DoNotOptimize(energy.data());
  }
}
BENCHMARK(BM_Model2Fft);

}  // namespace
