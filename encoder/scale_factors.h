// Scale factor indices, the joint-stereo mid signal and the scale-factor maxima of a frame.
#pragma once

#include "encoder/frame_arrays.h"
#include "format/frame_header.h"
#include "format/scale_factor_table.h"
#include "simd/cpu_path.h"

namespace encoder {

// One channel's subband samples and scale factor indices, so that `mid_samples` and
// `mid_sf_index` can be handed in as a single channel (&mid_samples, &mid_sf_index).
using ChannelSamples = double[PARTS][PART_TIMES][SUBBANDS];
using ChannelSfIndex = int[PARTS][SUBBANDS];

// Part 0 of indices[ch][0][sb] for ch < count and all 32 subbands, with the kernels of `path`.
void compute_scale_factors_l1(const ChannelSamples* samples, ChannelSfIndex* indices, int count,
                              simd::CpuPath path);
// Parts 0..2 below sblimit; index 63 (no scale factor) in all parts from sblimit to 31.
void compute_scale_factors_l2(const ChannelSamples* samples, ChannelSfIndex* indices, int count,
                              int sblimit, simd::CpuPath path);

// mid = (left + right) x 0.5: Layer I part 0, all subbands; Layer II parts 0..2 below sblimit.
void combine_stereo_l1(const SubbandSamples& subband_samples, MidSamples& mid_samples);
void combine_stereo_l2(const SubbandSamples& subband_samples, MidSamples& mid_samples, int sblimit);

// The scale factor value of part 0 per channel below `channels` and subband (Layer I); the
// largest of the three parts below sblimit (Layer II), with 1e-20 in both rows from sblimit up.
// Rows of absent channels are left alone otherwise.
void scale_maxima_l1(const SfIndex& sf_index, const format::CodingParams& params,
                     ScaleMax& scale_max);
void scale_maxima_l2(const SfIndex& sf_index, const format::CodingParams& params,
                     ScaleMax& scale_max);

}  // namespace encoder
