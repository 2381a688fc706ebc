// Shapes of the encoder's per-frame working arrays, channel outermost, sized for two channels.
#pragma once

#include <cstdint>

#include "format/frame_header.h"

namespace encoder {

using format::Allocation;
using format::MAX_CHANNELS;
using format::Scfsi;
using format::SUBBANDS;

inline constexpr int PARTS = 3;  // Layer II parts of 12 sample times; Layer I uses part 0
inline constexpr int PART_TIMES = 12;
inline constexpr int PCM_FRAME_SAMPLES = 1152;

using PcmFrame = int16_t[MAX_CHANNELS][PCM_FRAME_SAMPLES];
using SubbandSamples = double[MAX_CHANNELS][PARTS][PART_TIMES][SUBBANDS];
using MidSamples = double[PARTS][PART_TIMES][SUBBANDS];
using SfIndex = int[MAX_CHANNELS][PARTS][SUBBANDS];
using MidSfIndex = int[PARTS][SUBBANDS];
using ScaleMax = double[MAX_CHANNELS][SUBBANDS];
using Smr = double[MAX_CHANNELS][SUBBANDS];  // signal-to-mask ratios in dB
using Quantized = uint32_t[MAX_CHANNELS][PARTS][PART_TIMES][SUBBANDS];

}  // namespace encoder
