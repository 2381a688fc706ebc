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
#include "frame_fields.h"
#include "test_support.h"

using namespace frame_fields;
using namespace testing_support;

namespace {

struct Setting {
  int layer;
  int mode;  // requested: 0 stereo, 1 joint, 2 dual, 3 single
  int kbps;
  int rate_hz;
  bool crc;
  bool model2;
};

// Fields the encoder must never write: Layer I allocation 15, a Layer II allocation index the
// table leaves unused, scale factor 63, and sample codes beyond their quantizer's levels.
int out_of_range(const FrameContent& f, const format::CodingParams& p) {
  const int layer = f.header.layer;
  int bad = 0;
  for (int sb = 0; sb < (layer == 1 ? 32 : p.sblimit); ++sb)
    for (int ch = 0; ch < p.channels; ++ch) {
      const int a = f.allocation[ch][sb];
      if (a == 0) continue;
      const int cls = layer == 1 ? 0 : (*p.alloc_bytes)[sb][a];
      if (layer == 1 ? a == 15 : cls == 0) {
        ++bad;
        continue;
      }
      for (int part = 0; part < (layer == 1 ? 1 : 3); ++part) bad += f.sf_index[ch][part][sb] > 62;
      // A shared band carries one set of codes for both channels, already checked at channel 0,
      // but separate scale factors, which is why this skip comes after their check.
      if (shared_band(p, sb) && ch == 1) continue;
      int codes;
      const int bits = code_bits(p, layer, sb, a, &codes);
      const uint32_t levels = layer == 1 ? (1u << bits) - 1 : format::CLASS_LEVELS[cls];
      const uint32_t limit = layer == 2 && codes == 1 ? levels * levels * levels : levels;
      for (const auto& t : f.codes)
        for (int i = 0; i < codes; ++i) bad += t[ch][i][sb] >= limit;
    }
  return bad;
}

// Parses every frame of `stream`; returns the frame count, failing the test on any fault.
[[maybe_unused]] long check_stream(const std::string& stream, const Setting& s) {
  const int row = s.layer - 1;
  const int rate_index = s.rate_hz == 44100 ? 0 : s.rate_hz == 48000 ? 1 : 2;
  // The requested rate must stand in this layer's row, since only a match ends the search.
  int bitrate_index = 0;
  while (format::BITRATE_KBPS[row][bitrate_index] != s.kbps) ++bitrate_index;
  // Exact frame length in slots, often not whole: Layer II at 192 kbps and 44.1 kHz gives 1152 /
  // 44.1 * 24 = 626.94, so frames take 626 or 627 bytes. At 48 kHz the same rate gives exactly
  // 576.
  const double slots = (s.layer == 1 ? 384.0 : 1152.0) / (s.rate_hz / 1000.0) *
                       (s.kbps / (s.layer == 1 ? 32.0 : 8.0));
  const int slot_bytes = s.layer == 1 ? 4 : 1;

  BitCursor in{stream};
  long frames = 0;
  // The last byte is left out of the loop because it closes the stream and belongs to no frame.
  // The check after the loop then fails for a stream with no such byte, an empty one included.
  while (in.bit / 8 + 1 < stream.size()) {
    SCOPED_TRACE("frame " + std::to_string(frames));
    const uint64_t start = in.bit;
    FrameContent f;
    // ASSERT macros need a void function, so failures are recorded here and HasFailure is asked
    // before steps that depend on them.
    EXPECT_TRUE(read_header(in, f.header));
    const format::FrameHeader& h = f.header;
    EXPECT_EQ(h.id, 1);
    EXPECT_EQ(h.layer, s.layer);
    EXPECT_EQ(h.has_crc, s.crc ? 1 : 0);
    EXPECT_EQ(h.bitrate_index, bitrate_index);
    EXPECT_EQ(h.sampling_frequency, rate_index);
    // A joint request lets each frame fall back to plain stereo, but such a frame must then leave
    // the mode extension at 0.
    if (s.mode == format::MODE_JOINT) {
      EXPECT_TRUE(h.mode == format::MODE_STEREO || h.mode == format::MODE_JOINT);
      if (h.mode == format::MODE_STEREO) {
        EXPECT_EQ(h.mode_extension, 0);
      }
    } else {
      EXPECT_EQ(h.mode, s.mode);
      EXPECT_EQ(h.mode_extension, 0);
    }
    // A wrong header would make the parameters, and with them the position of every later field,
    // meaningless.
    if (::testing::Test::HasFailure()) return frames;

    const format::CodingParams p = params_of(f.header);
    read_frame_body(in, f, p);
    EXPECT_EQ(out_of_range(f, p), 0) << "fields out of range";
    // The checksum is worked out again from the parsed fields; the Layer II one also takes in the
    // scale factor selection.
    if (h.has_crc) {
      const uint32_t crc = s.layer == 1 ? format::frame_crc_l1(p, f.allocation)
                                        : format::frame_crc_l2(p, f.allocation, f.scfsi);
      EXPECT_EQ(f.crc_word, crc);
    }

    // Length: the paced slot count, and zeros from the last field to the end of the frame.
    const double whole = static_cast<double>(static_cast<long>(slots));
    const std::size_t bytes = (static_cast<std::size_t>(whole) + h.padding_bit) * slot_bytes;
    // With a whole slot count, padding would make the stream run ahead of its bitrate.
    if (whole == slots) {
      EXPECT_EQ(h.padding_bit, 0);
    }
    const uint64_t end = start + 8 * bytes;
    EXPECT_LE(in.bit, end);
    // Leaves before the zero count could read beyond the stream, or start after the frame's end
    // when the fields overran it.
    if (end > stream.size() * 8 || ::testing::Test::HasFailure()) return frames;
    int stray = 0;
    while (in.bit < end) stray += in.read(1);
    EXPECT_EQ(stray, 0);
    ++frames;
  }
  EXPECT_EQ(in.bit / 8 + 1, stream.size()) << "one closing zero byte after the last frame";
  return frames;
}

}  // namespace

TEST(StreamLayout, EveryAcceptedSettingParsesBack) {
#if !defined(OSTREL_PATH) || !defined(MAKE_SAMPLE_PATH)
  GTEST_SKIP() << "ostrel or make_sample is not built";
#else
  const std::string dir = temp_dir();
  std::map<std::string, std::string> samples;
  // Makes each input once and reuses it: three rates and two channel counts need only six files
  // for all settings.
  const auto sample = [&](int rate_hz, int channels) {
    const std::string name =
        dir + "/in" + std::to_string(rate_hz) + "_" + std::to_string(channels) + ".wav";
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
          // The two flags cycle with periods 2 and 3, so six settings in a row cover all four
          // combinations without multiplying the runs: n = 1 has the CRC alone, n = 2 model 2
          // alone, n = 5 both.
          const Setting s{layer, mode, kbps, rate, n % 2 == 1, n % 3 == 2};
          ++n;
          const std::string out = dir + "/out.bin";
          std::vector<std::string> args = {
              sample(rate, mode == 3 ? 1 : 2), out,
              "-l" + std::to_string(layer),    std::string("-M") + mode_letter[mode],
              "-B" + std::to_string(kbps),     "-S" + std::to_string(rate),
              s.model2 ? "-Pa" : "-Pm"};
          if (s.crc) args.push_back("-E");
          const std::string label = "layer " + std::to_string(layer) + " mode " +
                                    std::to_string(mode) + " " + std::to_string(kbps) + " kbps " +
                                    std::to_string(rate) + " Hz" + (s.crc ? " crc" : "") +
                                    (s.model2 ? " model 2" : "");
          SCOPED_TRACE(label);
          const RunResult run = run_program(OSTREL_PATH, args);
          ASSERT_EQ(run.status, 0) << run.out;
          const long frames = check_stream(read_file(out), s);
          // The program's own count must agree with the parsed one. The newline in the pattern
          // keeps 1 from matching the start of 12.
          EXPECT_NE(run.out.find("total frames : " + std::to_string(frames) + "\n"),
                    std::string::npos);
          // Stops at the first bad setting, because the next run would overwrite out.bin and the
          // kept directory should hold the stream that failed.
          if (::testing::Test::HasFailure()) return;
        }
#endif
}
