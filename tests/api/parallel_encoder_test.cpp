// The encoder's threads setting: chunks coded apart, each from a fresh start warm_up_frames
// before it, give the bytes of one run, wherever the cuts fall. CI runs this under
// ThreadSanitizer too.
#include "engines/parallel_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/frame_loop.h"
#include "encoder/pcm_frame.h"
#include "encoder/warm_up.h"
#include "engines/encoder_run.h"
#include "ostrel/encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

ostrel_settings settings_of(int layer, int mode, int model, int rate, int kbps) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.layer = layer;
  s.mode = mode;
  s.model = model;
  s.channels = mode == OSTREL_MODE_MONO ? 1 : 2;
  s.sample_rate = rate;
  s.bitrate_kbps = kbps;
  return s;
}

// Noise over a slow tone: every subband busy, and no two frames alike.
std::vector<int16_t> test_pcm(const ostrel_settings& s, int frames) {
  const size_t values =
      static_cast<size_t>(frames) * static_cast<size_t>(encoder::frame_values(s.layer, s.channels));
  std::vector<int16_t> pcm(values);
  uint32_t state = 12345;
  for (size_t i = 0; i < values; ++i) {
    state = state * 1664525u + 1013904223u;
    const int tone = static_cast<int>((i / static_cast<size_t>(s.channels) * 37) % 6000) * 4;
    pcm[i] = static_cast<int16_t>(tone - 12000 + static_cast<int>(state >> 20) - 2048);
  }
  return pcm;
}

// Each frame's bytes, from a fresh run that starts at frame `first` with the whole run's
// pacing there.
std::vector<Bytes> frames_from(const ostrel_settings& s, const std::vector<int16_t>& pcm, int first,
                               int frames) {
  auto run = std::make_unique<encoder::EncoderRun>();
  Bytes queue;
  engines::start_encoder_run(*run, s, queue);
  for (int f = 0; f < first; ++f) encoder::next_frame_bits(run->pacing, run->header);
  const size_t per_frame = static_cast<size_t>(encoder::frame_values(s.layer, s.channels));
  std::vector<Bytes> out;
  for (int f = first; f < frames; ++f) {
    encoder::place_pcm_frame(run->pcm_frame, pcm.data() + static_cast<size_t>(f) * per_frame,
                             s.channels, s.layer);
    encoder::encode_frame(*run);
    encoder::drain_bit_writer(run->writer);
    out.push_back(queue);
    queue.clear();
  }
  return out;
}

Bytes one_thread_stream(const ostrel_settings& s, const std::vector<int16_t>& pcm, int frames) {
  Bytes stream;
  for (const Bytes& f : frames_from(s, pcm, 0, frames))
    stream.insert(stream.end(), f.begin(), f.end());
  return stream;
}

}  // namespace

// The warm-up is the stages' look-back and no shorter: from W frames before a frame the fresh
// run writes it as the whole run does; from W - 1 frames it does not, for some frame.
TEST(ParallelEncoder, WarmUpIsExactAndTight) {
  for (int layer : {1, 2})
    for (int model : {1, 2})
      for (int rate : {48000, 44100, 22050}) {
        SCOPED_TRACE(testing::Message() << "layer " << layer << " model " << model << " " << rate);
        const ostrel_settings s =
            settings_of(layer, OSTREL_MODE_STEREO, model, rate, rate < 32000 ? 128 : 192);
        const int w = encoder::warm_up_frames(layer, model);
        constexpr int FRAMES = 14;
        const std::vector<int16_t> pcm = test_pcm(s, FRAMES);
        const std::vector<Bytes> whole = frames_from(s, pcm, 0, FRAMES);
        bool shorter_differs = false;
        for (int k = w; k < FRAMES; ++k) {
          const std::vector<Bytes> cut = frames_from(s, pcm, k - w, FRAMES);
          for (int f = k; f < FRAMES; ++f) EXPECT_EQ(cut[f - (k - w)], whole[f]) << "cut " << k;
          const std::vector<Bytes> shorter = frames_from(s, pcm, k - w + 1, FRAMES);
          shorter_differs = shorter_differs || shorter[w - 1] != whole[k];
        }
        EXPECT_TRUE(shorter_differs);
      }
}

// Every layer, mode, model, rate, CRC and flag, with n = 2, 3 and 8 and chunks so short that
// the cuts fall at every frame offset, across the 44.1 and 22.05 kHz padding periods (49 frames
// at 192 kbit/s) and inside warm-ups longer than a chunk.
TEST(ParallelEncoder, ChunksGiveTheBytesOfOneRun) {
  struct Case {
    int layer, mode, model, rate, kbps, frames;
    bool crc, flags;
  };
  const Case cases[] = {
      {2, OSTREL_MODE_STEREO, 1, 44100, 192, 60, false, false},
      {2, OSTREL_MODE_JOINT_STEREO, 1, 48000, 128, 20, true, false},
      {2, OSTREL_MODE_DUAL_CHANNEL, 2, 32000, 256, 20, false, true},
      {2, OSTREL_MODE_MONO, 2, 44100, 64, 60, true, true},
      {2, OSTREL_MODE_JOINT_STEREO, 2, 44100, 224, 30, false, false},
      {1, OSTREL_MODE_STEREO, 1, 44100, 384, 40, true, false},
      {1, OSTREL_MODE_JOINT_STEREO, 2, 48000, 192, 30, false, true},
      {1, OSTREL_MODE_MONO, 1, 44100, 96, 40, false, false},
      {1, OSTREL_MODE_DUAL_CHANNEL, 2, 32000, 256, 30, true, true},
      // The low rates; 22.05 kHz pads like 44.1 kHz.
      {2, OSTREL_MODE_JOINT_STEREO, 1, 22050, 96, 60, true, false},
      {2, OSTREL_MODE_MONO, 2, 24000, 64, 30, false, true},
      {2, OSTREL_MODE_STEREO, 2, 16000, 32, 30, false, false},
      {1, OSTREL_MODE_STEREO, 2, 22050, 128, 40, true, false},
  };
  for (const Case& c : cases) {
    ostrel_settings s = settings_of(c.layer, c.mode, c.model, c.rate, c.kbps);
    s.crc = c.crc;
    s.copyright = s.original = c.flags;
    s.emphasis = c.flags ? OSTREL_EMPHASIS_50_15 : OSTREL_EMPHASIS_NONE;
    const std::vector<int16_t> pcm = test_pcm(s, c.frames);
    const Bytes expected = one_thread_stream(s, pcm, c.frames);
    const size_t per_frame = static_cast<size_t>(encoder::frame_values(s.layer, s.channels));
    for (int threads : {2, 3, 8})
      for (int chunk : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(testing::Message()
                     << "layer " << c.layer << " mode " << c.mode << " model " << c.model << " "
                     << c.rate << " threads " << threads << " chunk " << chunk);
        Bytes got;
        engines::ParallelEncoder p(s, threads, got, chunk);
        EXPECT_EQ(p.bytes_handed_out(static_cast<uint64_t>(c.frames), true), expected.size());
        for (int f = 0; f < c.frames; ++f) {
          const size_t before = got.size();
          const size_t promised = p.bytes_handed_out(1, false);
          p.add_frame(pcm.data() + static_cast<size_t>(f) * per_frame);
          EXPECT_EQ(got.size() - before, promised);
        }
        EXPECT_EQ(p.frames_out() + p.frames_held(), static_cast<uint64_t>(c.frames));
        const size_t promised = p.bytes_handed_out(0, true);
        const size_t before = got.size();
        p.finish();
        // And the closing byte.
        EXPECT_EQ(got.size() - before, promised + 1);
        EXPECT_EQ(got.back(), 0);
        got.pop_back();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(p.frames_out(), static_cast<uint64_t>(c.frames));
      }
  }
}

// Through the library, in pieces of every size, with the room ostrel_encode_bound asks for.
TEST(ParallelEncoder, LibraryStreamIsTheSameWhateverThePieces) {
  const ostrel_settings base = settings_of(2, OSTREL_MODE_JOINT_STEREO, 1, 44100, 192);
  const int frames = 2 * engines::CHUNK_SAMPLES / 1152 + 77;
  const std::vector<int16_t> pcm = test_pcm(base, frames);
  const size_t total = pcm.size() / 2 + 500;  // a short last frame too
  std::vector<int16_t> input(pcm);
  input.resize(total * 2, 0);
  auto encode = [&](int threads, size_t piece) {
    ostrel_settings s = base;
    s.threads = threads;
    ostrel_encoder* e = nullptr;
    EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
    Bytes stream;
    Bytes out;
    size_t n = 0;
    for (size_t at = 0; at < total; at += piece) {
      const size_t count = std::min(piece, total - at);
      out.resize(ostrel_encode_bound(e, count));
      EXPECT_EQ(ostrel_encode(e, input.data() + 2 * at, count, out.data(), out.size(), &n),
                OSTREL_OK);
      stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    }
    out.resize(ostrel_encode_bound(e, 0));
    EXPECT_EQ(ostrel_encoder_finish(e, out.data(), out.size(), &n), OSTREL_OK);
    stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(ostrel_encoder_frames(e), static_cast<uint64_t>(frames + 1));
    ostrel_encoder_destroy(e);
    return stream;
  };
  const Bytes expected = encode(1, total);
  EXPECT_EQ(encode(2, 1000), expected);
  EXPECT_EQ(encode(3, 1152), expected);
  EXPECT_EQ(encode(0, 77777), expected);
  EXPECT_EQ(encode(8, total), expected);
}

TEST(ParallelEncoder, ThreadsOutOfRangeAreRefused) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  EXPECT_EQ(s.threads, 1);
  ostrel_encoder* e = nullptr;
  for (int threads : {-1, 65}) {
    s.threads = threads;
    EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(e, nullptr);
  }
}
