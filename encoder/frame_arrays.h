// Shapes of the encoder's per-frame working arrays, channel outermost, sized for two channels.
#pragma once

#include <cstdint>

namespace encoder {

inline constexpr int MAX_CHANNELS = 2;
inline constexpr int PARTS = 3;          // Layer II parts of 12 sample times; Layer I uses part 0
inline constexpr int PART_TIMES = 12;
inline constexpr int SBS = 32;
inline constexpr int PCM_FRAME_SAMPLES = 1152;

using PcmFrame = int16_t[MAX_CHANNELS][PCM_FRAME_SAMPLES];
using SubbandSamples = double[MAX_CHANNELS][PARTS][PART_TIMES][SBS];
using MidSamples = double[PARTS][PART_TIMES][SBS];
using SfIndex = int[MAX_CHANNELS][PARTS][SBS];
using MidSfIndex = int[PARTS][SBS];
using ScaleMax = double[MAX_CHANNELS][SBS];
using Smr = double[MAX_CHANNELS][SBS];  // signal-to-mask ratios in dB
using Scfsi = int[MAX_CHANNELS][SBS];
using Allocation = int[MAX_CHANNELS][SBS];
using Quantized = uint32_t[MAX_CHANNELS][PARTS][PART_TIMES][SBS];

}  // namespace encoder
