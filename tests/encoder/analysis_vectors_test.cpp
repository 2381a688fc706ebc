// The reference encodes carry, for every coded subband, the scfsi and scale factors that the
// filterbank, scale factor and scfsi stages must reproduce whatever the allocation chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/frame_loop.h"
#include "encoder/pcm_frame.h"
#include "encoder/scale_factors.h"
#include "encoder/scfsi.h"
#include "encoder/settings.h"
#include "format/alloc_tables.h"
#include "frame_fields.h"
#include "programs/ostrel/command_line.h"
#include "programs/ostrel/pcm_input.h"
#include "simd/cpu_path.h"
#include "test_support.h"

using namespace encoder;
using namespace programs::ostrel;
using frame_fields::FrameContent;
using frame_fields::parse_frame;
using testing_support::read_file;
using testing_support::shared_path;
using testing_support::temp_dir;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

// One reference encode: a WAVE input, the stream made from it, and the command-line options that
// must set up the same layer, mode and bitrate here.
struct VectorCase {
  const char* input;
  const char* stream;
  std::vector<std::string> options;
};

class VectorSideInfo : public ::testing::TestWithParam<VectorCase> {};

// Runs the analysis stages directly, without allocation or bitstream writing, and compares their
// results with the side information parsed from the reference stream. One run serves the whole
// input, so filter history carries from frame to frame and a frame cannot be checked on its own.
TEST_P(VectorSideInfo, ScaleFactorsAndScfsiMatchEveryCodedSubband) {
  const VectorCase& c = GetParam();
  const std::string input = shared_path(std::string("vectors/") + c.input);
  const std::string stream_path = shared_path(std::string("vectors/") + c.stream);
  REQUIRE_SHARED(input);
  REQUIRE_SHARED(stream_path);
  const std::string stream = read_file(stream_path);

  std::vector<std::string> args = {"ostrel", input, temp_dir() + "/out"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not grow or change after this loop.
  for (std::string& a : args) argv.push_back(a.data());
  auto run = std::make_unique<EncoderRun>();
  allocate_working_arrays(*run);
  EncoderSettings settings;
  PcmInput in;
  OutputFile out;
  Encoder unused;
  // Parsing goes through the real command-line code, which also sets up the input; whatever it
  // prints is captured and dropped to keep the test log readable.
  testing::internal::CaptureStdout();
  parse_command_line(static_cast<int>(argv.size()), argv.data(), settings, in, out, unused);
  testing::internal::GetCapturedStdout();
  const ostrel_settings& s = settings.codec;
  // The header fields are filled before derive_frame_params runs, since the channel count and
  // subband limit used below come from the derived parameters.
  run->header.layer = s.layer;
  run->header.mode = s.mode;
  set_rate(run->header, find_rate_index(s.sample_rate));
  run->header.bitrate_index = find_bitrate_index(s.layer, run->header.id, s.bitrate_kbps);
  run->header.has_crc = s.crc;
  format::derive_frame_params(run->params);
  const format::CodingParams& p = run->params;
  const int layer = run->header.layer;

  size_t pos = 0;
  int frames = 0, compared = 0;
  while (
      read_sample_block(in, in.scratch, frame_values(layer, p.channels), settings.sample_count)) {
    place_pcm_frame(run->pcm_frame, in.scratch, p.channels, layer);
    // The stream must reach past the four bytes at pos before parsing starts, so a short stream
    // fails here with its frame number.
    ASSERT_LT(pos + 4, stream.size()) << "stream ends before frame " << frames;
    FrameContent side;
    const size_t length = parse_frame(stream, pos, side);
    ASSERT_GT(length, 0u) << "no syncword at frame " << frames;
    // Analysis reads through these cursors, so they are put back to the start of the newly placed
    // frame before each pass.
    for (int ch = 0; ch < MAX_CHANNELS; ++ch) (*run->cursors)[ch] = run->pcm_frame[ch];
    analyze_frame(*run);
    if (layer == 1) {
      compute_scale_factors_l1(*run->subband_samples, run->sf_index, p.channels, PATH);
    } else {
      compute_scale_factors_l2(*run->subband_samples, run->sf_index, p.channels, p.sblimit, PATH);
      select_scfsi(run->sf_index, run->scfsi, p);
    }
    for (int ch = 0; ch < p.channels; ++ch)
      for (int sb = 0; sb < p.sblimit; ++sb) {
        // A subband with no allocation has no scfsi or scale factors in the stream, so there is
        // nothing to compare.
        if (!side.allocation[ch][sb]) continue;
        ++compared;
        if (layer == 2) {
          ASSERT_EQ(run->scfsi[ch][sb], side.scfsi[ch][sb])
              << "frame " << frames << " ch " << ch << " sb " << sb;
        }
        for (int part = 0; part < (layer == 1 ? 1 : 3); ++part)
          ASSERT_EQ(run->sf_index[ch][part][sb], side.sf_index[ch][part][sb])
              << "frame " << frames << " ch " << ch << " part " << part << " sb " << sb;
      }
    pos += length;
    ++frames;
  }
  EXPECT_EQ(pos + 1, stream.size());  // the closing zero byte
  // Guards against an empty pass: if the parser reported no coded subbands, the loops above would
  // compare nothing and still succeed.
  EXPECT_GT(compared, 100);
}

INSTANTIATE_TEST_SUITE_P(
    References, VectorSideInfo,
    ::testing::Values(
        VectorCase{"tone_noise_44k_st.wav", "enc_l2_s192_tone44.mp2", {"-l2", "-Ms", "-B192"}},
        VectorCase{
            "tone_noise_44k_st.wav", "enc_l2_j128_tone44_e.mp2", {"-l2", "-Mj", "-B128", "-E"}},
        VectorCase{"tone_noise_44k_st.wav", "enc_l1_j192_tone44.mpa", {"-l1", "-Mj", "-B192"}},
        VectorCase{"sweep_48k_mono.wav", "enc_l2_m64_sweep48_pa.mp2", {"-l2", "-B64", "-Pa"}},
        VectorCase{"chirp_32k_st.wav",
                   "enc_l1_s256_chirp32_pa_e.mpa",
                   {"-l1", "-Ms", "-B256", "-Pa", "-E"}}),
    [](const ::testing::TestParamInfo<VectorCase>& info) {
      // Cases are named after the stream, because three of them share one input and names must be
      // unique. GoogleTest does not accept punctuation such as dots, so enc_l2_s192_tone44.mp2
      // becomes enc_l2_s192_tone44_mp2.
      std::string name = info.param.stream;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
