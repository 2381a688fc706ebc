// Streams the fuzzer reaches poorly: every reserved header value, and a stream cut at every
// byte offset. Each run must end normally with exactly one frame's duration per frame found.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "decode_in_process.h"
#include "frame_fields.h"
#include "programs/palvo/frame_loop.h"
#include "programs/palvo/palvo.h"
#include "test_support.h"

using namespace programs::palvo;
using namespace frame_fields;
using namespace testing_support;
using decode_in_process::Decoded;

namespace {

Decoded decode(const std::string& dir, const std::string& stream, bool wave, bool half) {
  std::vector<std::string> options = {wave ? "-w" : "-r"};
  if (half) options.push_back("-h");
  return decode_in_process::decode(dir, stream, options);
}

uint32_t u32(const std::string& b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// A frame of `layer` with busy allocations, scale factors and codes.
FrameContent busy_frame(std::mt19937& rng, int layer, int mode, int bitrate_index) {
  FrameContent f;
  f.header.layer = layer;
  f.header.has_crc = 1;
  f.header.mode = mode;
  f.header.mode_extension = 2;
  f.header.bitrate_index = bitrate_index;
  fill_random(f, rng, 10, 40, 3);
  limit_allocation(f, 2);  // the fields fit the frame
  return f;
}

}  // namespace

TEST(UntrustedStreams, EveryReservedHeaderValueDecodesWithinItsTables) {
  const std::string dir = temp_dir();
  std::mt19937 rng(23);
  // A header with a reserved field (layer code 00, free format 0, bitrate 15, rate 3) is never
  // a frame. Any other is, whatever its mode, mode extension or emphasis: Layer III counted
  // only, Layers I and II decoded within their tables.
  for (int layer = 1; layer <= 4; ++layer)
    for (int bitrate : {0, 15, 6})
      for (int rate : {3, 1})
        for (int mode = 0; mode < 4; ++mode)
          for (int crc : {0, 1}) {
            BitString s;
            format::FrameHeader h;
            h.layer = layer;
            h.has_crc = crc;
            h.bitrate_index = bitrate;
            h.sampling_frequency = rate;
            h.mode = mode;
            h.mode_extension = (bitrate + mode) & 3;
            h.emphasis = 2;
            put_header(s, h);
            const bool valid = layer <= 3 && bitrate == 6 && rate == 1;
            const std::size_t length = valid ? format::frame_length_bytes(h) : 700;
            // Zeros up to the frame's length: exactly one frame; noise: whatever the tables allow.
            const std::string zeros = s.bytes + std::string(length - 4, '\0');
            std::string noise = s.bytes;
            for (std::size_t i = 4; i < length; ++i)
              noise.push_back(static_cast<char>(rng() & 0xEF));
            SCOPED_TRACE(testing::Message() << "layer " << layer << " bitrate " << bitrate
                                            << " rate " << rate << " mode " << mode);
            const bool half = (mode + crc) % 2 == 1;
            const Decoded d = decode(dir, zeros, true, half);
            const bool audio = valid && layer != 3;
            EXPECT_EQ(d.status, audio ? 0 : 1);
            EXPECT_EQ(d.frames, valid ? 1u : 0u);
            const uint64_t duration = !audio ? 0 : layer == 1 ? 384 : 1152;
            EXPECT_EQ(d.samples, duration / (half ? 2 : 1));
            if (audio) {
              const uint32_t channels = mode == 3 ? 1 : 2;
              ASSERT_EQ(d.pcm.size(), 44 + 2 * channels * d.samples);
              EXPECT_EQ(u32(d.pcm, 24), 48000u / (half ? 2 : 1));
              EXPECT_EQ(u32(d.pcm, 40), 2 * channels * d.samples);
            } else {
              EXPECT_EQ(d.pcm, "");  // no file
            }
            EXPECT_EQ(decode(dir, noise, false, !half).status, audio ? 0 : 1);
          }
}

TEST(UntrustedStreams, StreamCutAtEveryByteOffset) {
  std::mt19937 rng(29);
  // Joint-stereo Layer II, single-channel Layer II and stereo Layer I, all protected (the
  // first two alike: out of sync, only a header of the same layer confirms a frame).
  const FrameContent parts[] = {busy_frame(rng, 2, 1, 14), busy_frame(rng, 2, 3, 14),
                                busy_frame(rng, 1, 0, 14)};
  std::vector<std::size_t> frame_end;  // byte offset where each frame ends
  std::string whole;
  for (const FrameContent& f : parts) {
    BitString s;
    put_frame(s, f);
    whole += s.bytes;
    frame_end.push_back(whole.size());
  }
  const uint64_t duration[] = {1152, 1152, 384};
  const std::size_t pcm_bytes[] = {1152 * 4, 1152 * 2, 384 * 4};
  const std::string dir = temp_dir();
  const Decoded full = decode(dir, whole, false, false);
  ASSERT_EQ(full.frames, 3u);
  ASSERT_EQ(full.pcm.size(), pcm_bytes[0] + pcm_bytes[1] + pcm_bytes[2]);

  uint64_t last_frames = 0;
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Decoded d = decode(dir, whole.substr(0, cut), false, false);
    ASSERT_LE(d.frames, 3u);
    EXPECT_GE(d.frames, last_frames);
    last_frames = d.frames;
    // The first frame counts once it lies wholly inside the cut (nothing follows to contradict
    // it); each next one, in sync, once its four header bytes do, and gives its whole duration.
    const uint64_t frames_started = (cut >= frame_end[0] ? 1 : 0) +
                                    (cut >= frame_end[0] + 4 ? 1 : 0) +
                                    (cut >= frame_end[1] + 4 ? 1 : 0);
    EXPECT_EQ(d.frames, frames_started);
    EXPECT_EQ(d.status, frames_started ? 0 : 1);
    uint64_t samples = 0;
    std::size_t complete_bytes = 0;
    for (uint64_t k = 0; k < d.frames; ++k) {
      samples += duration[k];
      if (frame_end[k] <= cut && k + 1 < d.frames) complete_bytes += pcm_bytes[k];
    }
    EXPECT_EQ(d.samples, samples);
    // The frames before the one that was cut decode exactly as in the whole stream.
    ASSERT_GE(d.pcm.size(), complete_bytes);
    EXPECT_EQ(d.pcm.substr(0, complete_bytes), full.pcm.substr(0, complete_bytes));
  }
  EXPECT_EQ(decode(dir, whole, false, false).pcm, full.pcm);
}

TEST(UntrustedStreams, OverloudFrameIsClippedAndReported) {
  // Largest scale factor and top codes in every subband: far beyond 16 bits.
  FrameContent f;
  f.header.layer = 1;
  f.header.mode = format::MODE_SINGLE;
  f.header.bitrate_index = 14;
  for (int sb = 0; sb < 16; ++sb) {  // as many as fit the frame's 484 bytes
    f.allocation[0][sb] = 14;
    for (auto& t : f.codes) t[0][0][sb] = sb % 2 ? 0x7FFF : 0;
  }
  BitString s;
  put_frame(s, f);
  const Decoded d = decode(temp_dir(), s.bytes, false, false);
  EXPECT_EQ(d.status, 0);
  const std::size_t at = d.out.find(" samples clipped\n");
  ASSERT_NE(at, std::string::npos) << d.out;
  const std::size_t line = d.out.rfind('\n', at) + 1;
  const int clipped = std::stoi(d.out.substr(line, at - line));
  EXPECT_GT(clipped, 0);
  EXPECT_LE(clipped, 384);
  EXPECT_NE(d.out.find("finished.\n"), std::string::npos);
}
