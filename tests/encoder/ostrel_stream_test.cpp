// Streams written by the real executable: frame lengths, headers, padding and CRC words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/pacing.h"
#include "format/crc.h"
#include "frame_fields.h"
#include "test_support.h"

using frame_fields::FrameContent;
using frame_fields::params_of;
using frame_fields::parse_frame;
using testing_support::make_wave;
using testing_support::pcm_bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::sine;
using testing_support::temp_dir;
using testing_support::write_file;

namespace {

// channels, rate_hz and sample_frames describe the input. With wave false it is written as bare
// samples, so the options of those cases name the rate with -S. frames is the input length divided
// by 384 (Layer I) or 1152 (Layer II) and rounded up: 3841 / 384 gives 11, 2304 / 1152 gives
// exactly 2.
struct StreamCase {
  std::vector<std::string> options;
  int channels, rate_hz, sample_frames;
  bool wave;
  format::FrameHeader expected;  // padding_bit is checked against the pacing instead
  int frames;
};

format::FrameHeader header(int layer, int bitrate_index, int sf, int mode, int crc = 0,
                           int copyright = 0, int original = 0, int emphasis = 0) {
  format::FrameHeader h;
  h.layer = layer;
  h.bitrate_index = bitrate_index;
  h.sampling_frequency = sf;
  h.mode = mode;
  h.has_crc = crc;
  h.copyright = copyright;
  h.original = original;
  h.emphasis = emphasis;
  return h;
}

}  // namespace

TEST(OstrelStream, FramesArePacedSizedAndProtected) {
  const StreamCase cases[] = {
      {{"-l2", "-B192"}, 2, 44100, 40000, true, header(2, 10, 0, 0), 35},
      {{"-l2", "-B64", "-E", "-C", "-O", "-D5"},
       1,
       44100,
       50000,
       true,
       header(2, 4, 0, 3, 1, 1, 1, 1),
       44},
      {{"-l1", "-B96", "-Mm", "-E"}, 1, 44100, 3841, true, header(1, 3, 0, 3, 1), 11},
      {{"-l1", "-B384", "-Mj", "-E", "-Dc"},
       2,
       32000,
       4000,
       true,
       header(1, 12, 2, 1, 1, 0, 0, 3),
       11},
      {{"-l2", "-B256", "-Md", "-E"}, 2, 48000, 2304, true, header(2, 12, 1, 2, 1), 2},
      {{"-l2", "-B48", "-Mm", "-S48000", "-E"}, 1, 48000, 1153, false, header(2, 2, 1, 3, 1), 2},
      {{"-l2", "-B128", "-Mj", "-S32000", "-E"}, 2, 32000, 5000, false, header(2, 8, 2, 1, 1), 5},
  };
  for (const StreamCase& c : cases) {
    const std::string dir = temp_dir();
    const auto samples = sine(c.channels, c.rate_hz, 1000, 0.7, c.sample_frames);
    write_file(dir + "/in",
               c.wave ? make_wave(c.channels, c.rate_hz, samples) : pcm_bytes(samples));
    // The names are relative because the program is run in dir, where the input was just written.
    std::vector<std::string> args = {"in", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run_program(OSTREL_PATH, args, dir);
    const std::string name = c.options[0] + " " + c.options[1];
    ASSERT_EQ(r.status, 0) << name << r.out;
    EXPECT_EQ(r.out.find("!!!"), std::string::npos) << name << r.out;
    const std::string stream = read_file(dir + "/out");

    // A second pacing runs in step with the stream. It needs its own header copy because
    // next_frame_bits sets padding_bit in the header it is given.
    format::FrameHeader pacing_header = c.expected;
    encoder::Pacing pacing = encoder::start_pacing(pacing_header);
    size_t pos = 0;
    int frames = 0;
    // The stream ends with one zero byte after the last frame, so the walk stops when a single
    // byte is left. Two 768-byte frames at 256 kbps and 48 kHz make 1537 bytes, and the loop ends
    // at pos 1536.
    while (pos + 1 < stream.size()) {
      FrameContent f;
      const size_t length = parse_frame(stream, pos, f);
      // Call this once per frame and before padding_bit is compared below; a skipped or extra call
      // would shift the padding pattern for the rest of the stream.
      const int bits = encoder::next_frame_bits(pacing, pacing_header);
      ASSERT_EQ(length * 8, static_cast<size_t>(bits)) << name << " frame " << frames;
      const format::FrameHeader& h = f.header;
      EXPECT_EQ(h.id, 1);
      EXPECT_EQ(h.layer, c.expected.layer);
      EXPECT_EQ(h.has_crc, c.expected.has_crc);
      EXPECT_EQ(h.bitrate_index, c.expected.bitrate_index);
      EXPECT_EQ(h.sampling_frequency, c.expected.sampling_frequency);
      EXPECT_EQ(h.padding_bit, pacing_header.padding_bit) << name << " frame " << frames;
      EXPECT_EQ(h.private_bit, 0);
      // In joint mode a frame may also be coded as plain stereo, so either mode is accepted here.
      if (c.expected.mode == format::MODE_JOINT)
        EXPECT_TRUE(h.mode == format::MODE_JOINT || h.mode == format::MODE_STEREO);
      else
        EXPECT_EQ(h.mode, c.expected.mode) << name;
      EXPECT_EQ(h.copyright, c.expected.copyright);
      EXPECT_EQ(h.original, c.expected.original);
      EXPECT_EQ(h.emphasis, c.expected.emphasis);
      if (h.has_crc) {
        // The parameters come from the frame's own header rather than from c.expected, as the mode
        // can differ from frame to frame. The Layer II check word also covers scfsi.
        const format::CodingParams p = params_of(f.header);
        const uint32_t crc = h.layer == 1 ? format::frame_crc_l1(p, f.allocation)
                                          : format::frame_crc_l2(p, f.allocation, f.scfsi);
        EXPECT_EQ(f.crc_word, crc) << name << " frame " << frames;
      }
      pos += length;
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << name;
    EXPECT_EQ(pos + 1, stream.size()) << name;
    EXPECT_EQ(stream.back(), '\0') << name;
    // The newline in the searched text keeps a count of 35 from matching a longer number such as
    // 351.
    EXPECT_NE(r.out.find("total frames : " + std::to_string(c.frames) + "\n"), std::string::npos)
        << name;
  }
}
