// Polyphase synthesis filterbank: 32 subband values of one channel and sample time become 32
// 16-bit PCM samples (full rate), or the 16 lowest become 16 samples (half rate).
#pragma once

#include <cstdint>

#include "format/frame_header.h"
#include "simd/cpu_path.h"

namespace decoder {

using format::SUBBANDS;

// The filterbank's whole memory of earlier sample times, owned by the frame loop. Full and half
// rate keep separate histories; a run uses one of them. Starts silent.
// The matrixed values are single-precision values held in doubles: the windowing reads each one
// sixteen times, so it is widened once, when it is stored. Each step is stored twice, at its
// position and RING_STEPS steps further on, so that the 16 steps from any position lie in one
// run. The ring holds the 16 steps the windowing reads and the 4 a run (below) stores ahead; a
// sample time without channel 1 carries its step of 16 times before forward, so that its
// history is what a ring of 16 steps would hold.
inline constexpr int HISTORY_STEPS = 16;  // the sample times the windowing reads
inline constexpr int RING_STEPS = HISTORY_STEPS + 4;
struct SynthesisState {
  alignas(32) double ring_full[2][2 * RING_STEPS * 32] = {};  // by channel
  int pos_full = 32;  // write position, lowered by 32 (mod RING_STEPS x 32) for channel 0
  alignas(32) double ring_half[2][2 * RING_STEPS * 16] = {};
  int pos_half = 16;  // lowered by 16 (mod RING_STEPS x 16)
};

// Synthesizes one sample time of channel `ch` (0 or 1) from `values` (one row of subband
// values) into `out`. Call channel 0 before channel 1 for every sample time, in stream order;
// the channel 0 call moves the shared position. Sums round toward +infinity; samples beyond
// -32768..32767 are limited. Returns the number of samples limited (0..32). The kernels are
// those of `path`.
int synthesize_full(SynthesisState& state, const float (&values)[SUBBANDS], int ch,
                    int16_t (&out)[SUBBANDS], simd::CpuPath path);

// Half rate: reads values[0..15], writes out[0..15] only; returns the number limited (0..16).
int synthesize_half(SynthesisState& state, const float (&values)[SUBBANDS], int ch,
                    int16_t (&out)[SUBBANDS], simd::CpuPath path);

// Many sample times of a frame at once, rows[c][t] the subband values of channel c at time t:
// the same samples, limits and history as synthesize_full (or _half) called for each time in
// order, channel 0 then 1, into out[c][t]; `times` up to MAX_RUN_TIMES (the kernels take four,
// on the baseline path two, at once).
inline constexpr int MAX_RUN_TIMES = 36;
struct SynthesisRun {
  const float* rows[2][MAX_RUN_TIMES];
  int16_t (*out[2])[SUBBANDS];
  int channels = 1;
  int times = 0;
};

// Returns the number of samples limited.
int synthesize_run_full(SynthesisState& state, const SynthesisRun& run, simd::CpuPath path);
int synthesize_run_half(SynthesisState& state, const SynthesisRun& run, simd::CpuPath path);

}  // namespace decoder
