// Quantization of normalised subband samples into the codes the frame carries.
#pragma once

#include <cstdint>

#include "encoder/frame_arrays.h"
#include "format/frame_header.h"
#include "simd/cpu_path.h"

namespace encoder {

// y = x * A + B for a quantizer of L levels: A = L / 2^ceil(log2 L), B = A - 1, nine places,
// indexed by Layer II quant_class 0..16 (3, 5, 7, 9, 15, 31, ..., 65535 levels).
inline constexpr double QUANT_A[17] = {
    0.75,        0.625,       0.875,       0.5625,      0.9375,      0.96875,
    0.984375,    0.9921875,   0.99609375,  0.998046875, 0.999023438, 0.999511719,
    0.999755859, 0.999877930, 0.999938965, 0.999969482, 0.999984741};
inline constexpr double QUANT_B[17] = {
    -0.25,        -0.375,       -0.125,       -0.4375,      -0.0625,      -0.03125,
    -0.015625,    -0.0078125,   -0.00390625,  -0.001953125, -0.000976563, -0.000488281,
    -0.000244141, -0.000122070, -0.000061035, -0.000030518, -0.000015259};

// Fills `quantized` part 0 for every channel and subband with non-zero allocation; in the
// joint-stereo region (two channels, sb >= bound) only channel 0, from the mid signal; with the
// kernels of `path`.
void quantize_subbands_l1(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                          const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                          const Allocation& allocation, Quantized& quantized,
                          const format::CodingParams& params, simd::CpuPath path);
// As Layer I for parts 0..2 and subbands below sblimit, with the subband's table entry.
void quantize_subbands_l2(const SfIndex& sf_index, const SubbandSamples& subband_samples,
                          const MidSfIndex& mid_sf_index, const MidSamples& mid_samples,
                          const Allocation& allocation, Quantized& quantized,
                          const format::CodingParams& params, simd::CpuPath path);

}  // namespace encoder
