// The reference encodes carry, for every coded subband, the scfsi and scale factors that the
// filterbank, scale factor and scfsi stages must reproduce whatever the allocation chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/frame_loop.h"
#include "encoder/scale_factors.h"
#include "encoder/scfsi.h"
#include "format/alloc_tables.h"
#include "format/memory.h"
#include "test_support.h"

using namespace encoder;
using testing_support::read_file;
using testing_support::shared_path;
using testing_support::temp_dir;

namespace {

struct StreamReader {
  const std::string& data;
  size_t bit = 0;
  uint32_t read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
      const size_t byte = bit / 8;
      const int b = byte < data.size() ? (static_cast<uint8_t>(data[byte]) >> (7 - bit % 8)) & 1 : 0;
      v = (v << 1) | static_cast<uint32_t>(b);
    }
    return v;
  }
};

// Side information of one frame as the stream carries it.
struct FrameSide {
  int allocation[2][32] = {};
  int scfsi[2][32] = {};
  int sf[2][3][32] = {};  // -1 where not transmitted
  format::CodingParams params;
  format::FrameHeader header;
};

// Parses one frame at byte `pos`, returns the frame length in bytes.
size_t parse_frame(const std::string& data, size_t pos, FrameSide& f) {
  StreamReader r{data, pos * 8};
  EXPECT_EQ(r.read(12), 0xFFFu);
  f.header.id = r.read(1);
  f.header.layer = 4 - static_cast<int>(r.read(2));
  f.header.has_crc = !r.read(1);
  f.header.bitrate_index = r.read(4);
  f.header.sampling_frequency = r.read(2);
  f.header.padding_bit = r.read(1);
  f.header.private_bit = r.read(1);
  f.header.mode = r.read(2);
  f.header.mode_extension = r.read(2);
  r.read(4);
  f.params.frame_header = &f.header;
  format::derive_frame_params(f.params);
  if (f.header.has_crc) r.read(16);
  const bool l1 = f.header.layer == 1;
  const int channels = f.params.channels;
  auto nbal = [&](int sb) { return l1 ? 4 : (*f.params.alloc_bytes)[sb][0]; };
  for (int sb = 0; sb < f.params.sblimit; ++sb) {
    if (sb < f.params.bound) {
      for (int ch = 0; ch < channels; ++ch) f.allocation[ch][sb] = r.read(nbal(sb));
    } else {
      f.allocation[0][sb] = f.allocation[1][sb] = r.read(nbal(sb));
    }
  }
  for (auto& c : f.sf)
    for (auto& p : c)
      for (int& v : p) v = -1;
  if (!l1)
    for (int sb = 0; sb < f.params.sblimit; ++sb)
      for (int ch = 0; ch < channels; ++ch)
        if (f.allocation[ch][sb]) f.scfsi[ch][sb] = r.read(2);
  for (int sb = 0; sb < f.params.sblimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      if (!f.allocation[ch][sb]) continue;
      int* s[3] = {&f.sf[ch][0][sb], &f.sf[ch][1][sb], &f.sf[ch][2][sb]};
      if (l1) {
        *s[0] = r.read(6);
        continue;
      }
      switch (f.scfsi[ch][sb]) {
        case 0: *s[0] = r.read(6); *s[1] = r.read(6); *s[2] = r.read(6); break;
        case 1: *s[0] = *s[1] = r.read(6); *s[2] = r.read(6); break;
        case 2: *s[0] = *s[1] = *s[2] = r.read(6); break;
        case 3: *s[0] = r.read(6); *s[1] = *s[2] = r.read(6); break;
      }
    }
  const int kbps = format::bitrate_kbps(f.header);
  const int rate = format::sample_rate_hz(f.header);
  return l1 ? (12 * kbps * 1000 / rate + f.header.padding_bit) * 4
            : 144 * kbps * 1000 / rate + f.header.padding_bit;
}

struct VectorCase {
  const char* input;
  const char* stream;
  std::vector<std::string> options;
};

class VectorSideInfo : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorSideInfo, ScaleFactorsAndScfsiMatchEveryCodedSubband) {
  const VectorCase& c = GetParam();
  const std::string input = shared_path(std::string("vectors/") + c.input);
  const std::string stream_path = shared_path(std::string("vectors/") + c.stream);
  if (input.empty() || stream_path.empty()) GTEST_SKIP() << "reference vectors absent";
  const std::string stream = read_file(stream_path);

  std::vector<std::string> args = {"ostrel", input, temp_dir() + "/out"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  auto run = std::make_unique<EncoderRun>();
  allocate_working_arrays(*run);
  testing::internal::CaptureStdout();
  parse_command_line(static_cast<int>(argv.size()), argv.data(), run->params, run->settings,
                     run->input, run->writer);
  testing::internal::GetCapturedStdout();
  format::derive_frame_params(run->params);
  const format::CodingParams& p = run->params;
  const int layer = run->header.layer;

  size_t pos = 0;
  int frames = 0, compared = 0;
  while (read_pcm_frame(run->input, run->pcm_frame, run->settings.sample_count, p.channels,
                        layer)) {
    ASSERT_LT(pos + 4, stream.size()) << "stream ends before frame " << frames;
    FrameSide side;
    const size_t length = parse_frame(stream, pos, side);
    for (int ch = 0; ch < MAX_CHANNELS; ++ch) (*run->cursors)[ch] = run->pcm_frame[ch];
    analyze_frame(*run);
    if (layer == 1) {
      compute_scale_factors_l1(*run->subband_samples, run->sf_index, p.channels);
    } else {
      compute_scale_factors_l2(*run->subband_samples, run->sf_index, p.channels, p.sblimit);
      select_scfsi(run->sf_index, run->scfsi, p);
    }
    for (int ch = 0; ch < p.channels; ++ch)
      for (int sb = 0; sb < p.sblimit; ++sb) {
        if (!side.allocation[ch][sb]) continue;
        ++compared;
        if (layer == 2) {
          ASSERT_EQ(run->scfsi[ch][sb], side.scfsi[ch][sb])
              << "frame " << frames << " ch " << ch << " sb " << sb;
        }
        for (int part = 0; part < (layer == 1 ? 1 : 3); ++part)
          ASSERT_EQ(run->sf_index[ch][part][sb], side.sf[ch][part][sb])
              << "frame " << frames << " ch " << ch << " part " << part << " sb " << sb;
      }
    pos += length;
    ++frames;
  }
  EXPECT_EQ(pos + 1, stream.size());  // the closing zero byte
  EXPECT_GT(compared, 100);
}

INSTANTIATE_TEST_SUITE_P(
    References, VectorSideInfo,
    ::testing::Values(
        VectorCase{"tone_noise_44k_st.wav", "enc_l2_s192_tone44.mp2", {"-l2", "-Ms", "-B192"}},
        VectorCase{"tone_noise_44k_st.wav", "enc_l2_j128_tone44_e.mp2",
                   {"-l2", "-Mj", "-B128", "-E"}},
        VectorCase{"tone_noise_44k_st.wav", "enc_l1_j192_tone44.mpa", {"-l1", "-Mj", "-B192"}},
        VectorCase{"sweep_48k_mono.wav", "enc_l2_m64_sweep48_pa.mp2", {"-l2", "-B64", "-Pa"}},
        VectorCase{"chirp_32k_st.wav", "enc_l1_s256_chirp32_pa_e.mpa",
                   {"-l1", "-Ms", "-B256", "-Pa", "-E"}}),
    [](const ::testing::TestParamInfo<VectorCase>& info) {
      std::string name = info.param.stream;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

}  // namespace
