// Every setting the command line accepts encodes into frames of the paced length whose fields
// parse back in the layout of the frame format: valid allocations, scale factors and codes,
// a matching CRC and nothing but zero bits after the last field.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "format/alloc_tables.h"
#include "format/crc.h"
#include "format/frame_header.h"
#include "test_support.h"

using namespace testing_support;

namespace {

struct BitCursor {
  const std::string& bytes;
  std::size_t pos = 0;  // in bits
  uint32_t read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) {
      const auto byte = static_cast<unsigned char>(bytes.at(pos / 8));
      v = (v << 1) | ((byte >> (7 - pos % 8)) & 1);
    }
    return v;
  }
};

struct Setting {
  int layer;
  int mode;  // requested: 0 stereo, 1 joint, 2 dual, 3 single
  int kbps;
  int rate_hz;
  bool crc;
  bool model2;
};

// Parses every frame of `stream`; returns the frame count, failing the test on any fault.
[[maybe_unused]] long check_stream(const std::string& stream, const Setting& s) {
  const int row = s.layer - 1;
  const int rate_index = s.rate_hz == 44100 ? 0 : s.rate_hz == 48000 ? 1 : 2;
  int bitrate_index = 0;
  while (format::BITRATE_KBPS[row][bitrate_index] != s.kbps) ++bitrate_index;
  const double slots = (s.layer == 1 ? 384.0 : 1152.0) / (s.rate_hz / 1000.0) *
                       (s.kbps / (s.layer == 1 ? 32.0 : 8.0));
  const int slot_bytes = s.layer == 1 ? 4 : 1;

  BitCursor in{stream};
  long frames = 0;
  while (in.pos / 8 + 1 < stream.size()) {
    SCOPED_TRACE("frame " + std::to_string(frames));
    const std::size_t start = in.pos;
    EXPECT_EQ(in.read(12), 0xFFFu);
    format::FrameHeader h;
    h.id = in.read(1);
    h.layer = 4 - static_cast<int>(in.read(2));
    h.has_crc = in.read(1) == 0;
    h.bitrate_index = in.read(4);
    h.sampling_frequency = in.read(2);
    h.padding_bit = in.read(1);
    h.private_bit = in.read(1);
    h.mode = in.read(2);
    h.mode_extension = in.read(2);
    h.copyright = in.read(1);
    h.original = in.read(1);
    h.emphasis = in.read(2);
    EXPECT_EQ(h.id, 1);
    EXPECT_EQ(h.layer, s.layer);
    EXPECT_EQ(h.has_crc, s.crc ? 1 : 0);
    EXPECT_EQ(h.bitrate_index, bitrate_index);
    EXPECT_EQ(h.sampling_frequency, rate_index);
    if (s.mode == format::MODE_JOINT) {
      EXPECT_TRUE(h.mode == format::MODE_STEREO || h.mode == format::MODE_JOINT);
      if (h.mode == format::MODE_STEREO) {
        EXPECT_EQ(h.mode_extension, 0);
      }
    } else {
      EXPECT_EQ(h.mode, s.mode);
      EXPECT_EQ(h.mode_extension, 0);
    }
    if (::testing::Test::HasFailure()) return frames;

    format::CodingParams p;
    p.frame_header = &h;
    format::derive_frame_params(p);
    const uint32_t crc_word = h.has_crc ? in.read(16) : 0;
    const auto shared = [&](int sb) { return p.channels == 2 && sb >= p.bound; };

    uint8_t alloc[2][32] = {};
    uint8_t scfsi[2][32] = {};
    int sf_count = 0;
    int bad = 0;
    if (s.layer == 1) {
      for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < (shared(sb) ? 1 : p.channels); ++ch) {
          alloc[ch][sb] = static_cast<uint8_t>(in.read(4));
          bad += alloc[ch][sb] == 15;
          if (shared(sb)) alloc[1][sb] = alloc[0][sb];
        }
      for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < p.channels; ++ch)
          if (alloc[ch][sb]) bad += in.read(6) > 62, ++sf_count;
      for (int t = 0; t < 12; ++t)
        for (int sb = 0; sb < 32; ++sb)
          for (int ch = 0; ch < (shared(sb) ? 1 : p.channels); ++ch)
            if (alloc[ch][sb]) {
              const int n = alloc[ch][sb] + 1;
              bad += in.read(n) >= (1u << n) - 1;
            }
    } else {
      const format::AllocBytes& table = *p.alloc_bytes;
      for (int sb = 0; sb < p.sblimit; ++sb)
        for (int ch = 0; ch < (shared(sb) ? 1 : p.channels); ++ch) {
          alloc[ch][sb] = static_cast<uint8_t>(in.read(table[sb][0]));
          bad += alloc[ch][sb] != 0 && table[sb][alloc[ch][sb]] == 0;
          if (shared(sb)) alloc[1][sb] = alloc[0][sb];
        }
      for (int sb = 0; sb < p.sblimit; ++sb)
        for (int ch = 0; ch < p.channels; ++ch)
          if (alloc[ch][sb]) scfsi[ch][sb] = static_cast<uint8_t>(in.read(2));
      for (int sb = 0; sb < p.sblimit; ++sb)
        for (int ch = 0; ch < p.channels; ++ch)
          if (alloc[ch][sb])
            for (int k = 0; k < (scfsi[ch][sb] == 0 ? 3 : scfsi[ch][sb] == 2 ? 1 : 2); ++k)
              bad += in.read(6) > 62, ++sf_count;
      for (int g = 0; g < 12; ++g)
        for (int sb = 0; sb < p.sblimit; ++sb)
          for (int ch = 0; ch < (shared(sb) ? 1 : p.channels); ++ch) {
            if (!alloc[ch][sb]) continue;
            const int cls = table[sb][alloc[ch][sb]];
            const uint32_t levels = format::CLASS_LEVELS[cls];
            if (format::CLASS_GROUP[cls])
              bad += in.read(format::CLASS_CODE_BITS[cls]) >= levels * levels * levels;
            else
              for (int k = 0; k < 3; ++k) bad += in.read(format::CLASS_CODE_BITS[cls]) >= levels;
          }
    }
    EXPECT_EQ(bad, 0) << "fields out of range";
    if (h.has_crc) {
      const uint32_t crc = s.layer == 1 ? format::frame_crc_l1(p, alloc)
                                        : format::frame_crc_l2(p, alloc, scfsi);
      EXPECT_EQ(crc_word, crc);
    }

    // Length: the paced slot count, and zeros from the last field to the end of the frame.
    const double whole = static_cast<double>(static_cast<long>(slots));
    const std::size_t bytes = (static_cast<std::size_t>(whole) + h.padding_bit) * slot_bytes;
    if (whole == slots) {
      EXPECT_EQ(h.padding_bit, 0);
    }
    const std::size_t end = start + 8 * bytes;
    EXPECT_LE(in.pos, end);
    if (end > stream.size() * 8 || ::testing::Test::HasFailure()) return frames;
    int stray = 0;
    while (in.pos < end) stray += in.read(1);
    EXPECT_EQ(stray, 0);
    ++frames;
  }
  EXPECT_EQ(in.pos / 8 + 1, stream.size()) << "one closing zero byte after the last frame";
  return frames;
}

}  // namespace

TEST(StreamLayout, EveryAcceptedSettingParsesBack) {
#if !defined(OSTREL_PATH) || !defined(MAKE_SAMPLE_PATH)
  GTEST_SKIP() << "ostrel or make_sample is not built";
#else
  const std::string dir = temp_dir();
  std::map<std::string, std::string> samples;
  const auto sample = [&](int rate_hz, int channels) {
    const std::string name = dir + "/in" + std::to_string(rate_hz) + "_" +
                             std::to_string(channels) + ".wav";
    if (!samples.count(name)) {
      const RunResult made = run_program(
          MAKE_SAMPLE_PATH, {name, "0.3", std::to_string(rate_hz), std::to_string(channels)});
      EXPECT_EQ(made.status, 0) << made.err;
      samples[name] = name;
    }
    return name;
  };

  // The combinations the second bitrate check lets through, per layer and channel count.
  const std::vector<int> mono[2] = {{32, 64, 96, 128, 160, 192, 224},
                                    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192}};
  const std::vector<int> two[2] = {{64, 128, 192, 256, 320, 384, 448},
                                   {64, 96, 112, 128, 160, 192, 224, 256, 320, 384}};
  const char* mode_letter = "sjdm";
  int n = 0;
  for (int layer = 1; layer <= 2; ++layer)
    for (int rate : {44100, 48000, 32000})
      for (int mode = 0; mode < 4; ++mode)
        for (int kbps : mode == 3 ? mono[layer - 1] : two[layer - 1]) {
          const Setting s{layer, mode, kbps, rate, n % 2 == 1, n % 3 == 2};
          ++n;
          const std::string out = dir + "/out.bin";
          std::vector<std::string> args = {sample(rate, mode == 3 ? 1 : 2),
                                           out,
                                           "-l" + std::to_string(layer),
                                           std::string("-M") + mode_letter[mode],
                                           "-B" + std::to_string(kbps),
                                           "-S" + std::to_string(rate),
                                           s.model2 ? "-Pa" : "-Pm"};
          if (s.crc) args.push_back("-E");
          const std::string label = "layer " + std::to_string(layer) + " mode " +
                                    std::to_string(mode) + " " + std::to_string(kbps) +
                                    " kbps " + std::to_string(rate) + " Hz" +
                                    (s.crc ? " crc" : "") + (s.model2 ? " model 2" : "");
          SCOPED_TRACE(label);
          const RunResult run = run_program(OSTREL_PATH, args);
          ASSERT_EQ(run.status, 0) << run.out;
          const long frames = check_stream(read_file(out), s);
          EXPECT_NE(run.out.find("total frames : " + std::to_string(frames) + "\n"),
                    std::string::npos);
          if (::testing::Test::HasFailure()) return;
        }
#endif
}
