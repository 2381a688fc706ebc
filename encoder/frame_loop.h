// The encoder's frame loop and everything a run carries from frame to frame.
#pragma once

#include <cstdint>

#include "encoder/analysis.h"
#include "encoder/bit_writer.h"
#include "encoder/dab_frame.h"
#include "encoder/frame_arrays.h"
#include "encoder/pacing.h"
#include "encoder/psycho1/psycho_model1.h"
#include "encoder/psycho2/model2_tables.h"
#include "encoder/psycho2/psycho_model2.h"
#include "encoder/settings.h"
#include "format/frame_header.h"
#include "format/memory.h"
#include "simd/cpu_path.h"

namespace encoder {

using AnalysisCursors = const int16_t* [MAX_CHANNELS];

// Everything encoding carries from frame to frame, so that any number of encodes can run in one
// process. Each member releases what it still holds when the run ends, a fatal condition
// included.
//
// Who writes which header field, and when: the command line sets layer, mode, mode_extension
// (0), sampling_frequency, bitrate_index, emphasis, copyright, original and has_crc once; the
// WAVE reader may then replace mode (one channel: single; two: single becomes stereo, with
// mode_extension 0) and sampling_frequency; after that the settings are printed and the frame
// parameters derived once. Per frame, pacing writes padding_bit before the frame's budget is
// known, and for a joint-stereo request bit allocation writes mode and mode_extension (and
// params.bound) before the CRC and the header are written. id stays 1 and private_bit 0.
struct EncoderRun {
  int model = MODEL_1;
  // The kernels' instruction-set path, chosen when the run is created.
  simd::CpuPath cpu_path = simd::detect_cpu_path();
  BitWriter writer;
  AnalysisState analysis;
  Model1State model1{};
  Model2State model2;
  // From alloc_zeroed right after the banner, in this order.
  format::OwnedBlock<SubbandSamples> subband_samples;
  format::OwnedBlock<MidSamples> mid_samples;
  format::OwnedBlock<Quantized> quantized;
  format::OwnedBlock<AnalysisCursors> cursors;
  PcmFrame pcm_frame = {};
  Allocation allocation = {};
  SfIndex sf_index = {};
  MidSfIndex mid_sf_index = {};
  Scfsi scfsi = {};
  Smr smr = {};
  ScaleMax scale_max = {};
  double model2_smr[SUBBANDS] = {};
  int16_t model2_history[MAX_CHANNELS][MODEL2_HISTORY] = {};
  format::FrameHeader header;
  format::CodingParams params;
  Pacing pacing;
  int avail_bits = 0;              // the frame's budget; after allocation, the bits left over
  uint32_t bits_at_frame_end = 0;  // the writer's total when the previous frame was finished
  uint64_t frame_count = 0;        // frames encoded
  // DAB frames (start_dab after the frame parameters are derived): the frames are coded into
  // dab.frame_writer and reach `writer` one frame late.
  DabEncoder dab;

  EncoderRun();
  EncoderRun(const EncoderRun&) = delete;
  EncoderRun& operator=(const EncoderRun&) = delete;
};

// Obtains the four heap arrays (std::bad_alloc when that fails).
void allocate_working_arrays(EncoderRun& run);

// Encodes the frame in pcm_frame: padding and budget, the layer's pipeline and the zero bits
// that complete the frame; counts it and returns its length in bits. Prints nothing. Needs the
// frame parameters derived and the pacing started. With DAB (Layer II) the frame ends with its
// tail and is held: the writer receives the frame before it, with this one's ScF-CRC.
uint32_t encode_frame(EncoderRun& run);

// Makes the run's frames DAB frames, for settings dab_refusal accepts, after the frame parameters
// are derived and before the first frame: forces the CRC word and starts the DAB stage
// (std::bad_alloc when memory runs out).
void start_dab_frames(EncoderRun& run, const DabSettings& settings);

// DAB: frames whose bytes the writer has received (frame_count less the one held).
uint64_t frames_released(const EncoderRun& run);

// The end of the run's output: with DAB the held frame, with zero ScF-CRC bytes, and no closing
// byte; else the closing byte, as close_bit_writer writes it. Closes the writer.
void close_run_output(EncoderRun& run);

// One frame's analysis: 12 (Layer I) or 36 (Layer II) filterbank steps per channel from the
// cursors (reset to the start of each pcm_frame row by the loop) into subband_samples.
void analyze_frame(EncoderRun& run);

}  // namespace encoder
