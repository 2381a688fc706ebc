// Per-frame cost of bit allocation and quantization at typical settings.
#include <benchmark/benchmark.h>

#include <cmath>

#include "encoder/bit_allocation.h"
#include "encoder/quantize.h"
#include "format/frame_header.h"
#include "simd/cpu_path.h"

namespace {

// The path OSTREL_CPU and the processor choose, as a coder created now would take.
const simd::CpuPath PATH = simd::detect_cpu_path();

// params points at this object's own header, so a copied Frame would still refer to the header of
// the first. Each benchmark therefore builds its Frame in place and keeps it for the whole run.
struct Frame {
  format::FrameHeader header;
  format::CodingParams params;
  encoder::Smr smr{};
  encoder::Scfsi scfsi{};
  encoder::Allocation allocation{};

  Frame(int layer, int mode, int bitrate_index) {
    header.layer = layer;
    header.mode = mode;
    header.bitrate_index = bitrate_index;
    params.frame_header = &header;
    // Reads the header through params, so the layer, mode and bitrate index must be set before it.
    format::derive_frame_params(params);
    // A falling spectrum with some ripple: SMR from 40 dB down to below 0.
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < 32; ++sb) {
        // Subband 0 of channel 0 gets 40. At subband 31 the slope gives -6.5 and the ripple adds
        // at most 6, so the value stays negative.
        smr[ch][sb] = 40.0 - 1.5 * sb + 6.0 * std::sin(sb * 1.3 + ch);
        scfsi[ch][sb] = (sb + ch) % 4;
      }
  }
};

void BM_AllocateL2Joint192(benchmark::State& state) {
  Frame f(2, format::MODE_JOINT, 10);
  for (auto _ : state) {
    // Set again in each pass so that all start from the same 5016 bits. 627 bytes is a padded 192
    // kbit/s frame at 44.1 kHz: 144 * 192000 / 44100 is about 626.9.
    int avail = 627 * 8;
    encoder::allocate_bits_l2(f.smr, f.scfsi, f.allocation, avail, f.params);
    benchmark::DoNotOptimize(avail);
  }
}
BENCHMARK(BM_AllocateL2Joint192);

void BM_AllocateL1Stereo384(benchmark::State& state) {
  Frame f(1, format::MODE_STEREO, 12);
  for (auto _ : state) {
    int avail = 104 * 32;
    encoder::allocate_bits_l1(f.smr, f.allocation, avail, f.params);
    benchmark::DoNotOptimize(avail);
  }
}
BENCHMARK(BM_AllocateL1Stereo384);

void BM_QuantizeFrameL2(benchmark::State& state) {
  Frame f(2, format::MODE_STEREO, 10);
  static encoder::SubbandSamples samples{};
  static encoder::MidSamples mid{};
  static encoder::Quantized quantized{};
  encoder::SfIndex sf_index{};
  encoder::MidSfIndex mid_sf_index{};
  for (int ch = 0; ch < 2; ++ch)
    for (int p = 0; p < 3; ++p)
      for (int t = 0; t < 12; ++t)
        for (int sb = 0; sb < 32; ++sb) {
          // t + 12 * p runs from 0 to 35, so the sine continues across the three parts.
          samples[ch][p][t][sb] = 0.3 * std::sin(0.7 * (t + 12 * p) + sb + ch);
          sf_index[ch][p][sb] = 5;
        }
  // Filled by hand, so the allocator's choices do not affect this timing.
  for (int ch = 0; ch < 2; ++ch)
    for (int sb = 0; sb < f.params.sblimit; ++sb) f.allocation[ch][sb] = sb < 11 ? 6 : 3;
  for (auto _ : state) {
    encoder::quantize_subbands_l2(sf_index, samples, mid_sf_index, mid, f.allocation, quantized,
                                  f.params, PATH);
    benchmark::DoNotOptimize(quantized[1][2][11][29]);
  }
}
BENCHMARK(BM_QuantizeFrameL2);

}  // namespace
