// Psychoacoustic model 1: signal-to-mask ratios from tonal and noise maskers of a Hann-windowed
// short-time spectrum, once per frame for every channel.
#pragma once

#include "encoder/frame_arrays.h"
#include "encoder/psycho1/model1_tables.h"
#include "encoder/psycho1/model1_types.h"
#include "format/frame_header.h"
#include "simd/cpu_path.h"

namespace encoder {

// Everything model 1 keeps across frames: the input history (samples / 32768, zero at start)
// with its write positions, and the tables bound on the first call. The frame loop owns one,
// value-initialised (`Model1State state{};`), and passes it to every call of the run; a run
// never changes layer or sampling frequency. A fresh state starts a fresh run.
struct Model1State {
  static constexpr int RING_SIZE_L1 = 640;
  static constexpr int RING_SIZE_L2 = 1408;

  bool ready = false;
  double ring[MAX_CHANNELS][RING_SIZE_L2] = {};
  int position[MAX_CHANNELS] = {256, 256};
  const CriticalBands* bands = nullptr;
  ThresholdTable table = {};                  // this run's copy; masking is written per call
  SpectrumLine lines[MODEL1_MAX_LINES] = {};  // entry map set on the first call
};

// Layer II: reads all 1152 samples of each channel's row of `pcm_frame` and writes
// smr[ch][0 .. sblimit - 1] in dB for ch < params.channels; other entries keep their contents.
// Reads params.channels, params.sblimit and the header's layer, bitrate_index, id and
// sampling_frequency (any rate of encoder/settings.h). scale_max holds the frame's largest
// scale factor per subband. The FFT runs the kernels of `path`.
void psycho_model1_l2(Model1State& state, const PcmFrame& pcm_frame, const ScaleMax& scale_max,
                      Smr& smr, const format::CodingParams& params, simd::CpuPath path);

// Layer I: the same with the first 384 samples of each row and all 32 subbands of smr.
void psycho_model1_l1(Model1State& state, const PcmFrame& pcm_frame, const ScaleMax& scale_max,
                      Smr& smr, const format::CodingParams& params, simd::CpuPath path);

}  // namespace encoder
