// Each coder takes its instruction-set path when it is created: coders created with and without
// OSTREL_CPU=baseline run side by side in one process and give the same bytes and samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Creates under OSTREL_CPU=baseline when `baseline`, else with the variable unset.
template <typename Create>
void create_on_path(bool baseline, Create create) {
  if (baseline)
    setenv("OSTREL_CPU", "baseline", 1);
  else
    unsetenv("OSTREL_CPU");
  create();
  unsetenv("OSTREL_CPU");
}

// Both encoders get the same pieces in turn; returns their two streams.
std::vector<Bytes> encode_side_by_side(const ostrel_settings& s, const std::vector<int16_t>& pcm) {
  ostrel_encoder* e[2] = {nullptr, nullptr};  // the chosen path, the baseline
  for (int i = 0; i < 2; ++i)
    create_on_path(i == 1, [&] { EXPECT_EQ(ostrel_encoder_create(&s, &e[i]), OSTREL_OK); });
  std::vector<Bytes> streams(2);
  const size_t frames = pcm.size() / static_cast<size_t>(s.channels);
  const size_t piece = 700;
  for (size_t at = 0; at < frames; at += piece)
    for (int i = 0; i < 2; ++i) {
      const size_t n = at + piece <= frames ? piece : frames - at;
      Bytes out(ostrel_encode_bound(e[i], n));
      size_t got = 0;
      EXPECT_EQ(ostrel_encode(e[i], pcm.data() + at * s.channels, n, out.data(), out.size(), &got),
                OSTREL_OK);
      streams[i].insert(streams[i].end(), out.begin(), out.begin() + got);
    }
  for (int i = 0; i < 2; ++i) {
    Bytes out(ostrel_encode_bound(e[i], 0));
    size_t got = 0;
    EXPECT_EQ(ostrel_encoder_finish(e[i], out.data(), out.size(), &got), OSTREL_OK);
    EXPECT_GT(got, 0u);
    streams[i].insert(streams[i].end(), out.begin(), out.begin() + got);
    ostrel_encoder_destroy(e[i]);
  }
  return streams;
}

// Both decoders get the stream in the same pieces; returns their two PCM sequences.
std::vector<std::vector<int16_t>> decode_side_by_side(const Bytes& stream, int half_rate) {
  ostrel_decoder* d[2] = {nullptr, nullptr};
  for (int i = 0; i < 2; ++i)
    create_on_path(i == 1, [&] { EXPECT_EQ(ostrel_decoder_create(half_rate, &d[i]), OSTREL_OK); });
  std::vector<std::vector<int16_t>> out(2);
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  for (size_t at = 0; at < stream.size(); at += 1000)
    for (int i = 0; i < 2; ++i) {
      const size_t n = stream.size() - at < 1000 ? stream.size() - at : 1000;
      EXPECT_EQ(ostrel_decoder_feed(d[i], stream.data() + at, n), OSTREL_OK);
      if (at + n == stream.size()) {
        EXPECT_EQ(ostrel_decoder_finish(d[i]), OSTREL_OK);
      }
      while (ostrel_decode_frame(d[i], pcm, &info) == OSTREL_OK)
        out[i].insert(out[i].end(), pcm, pcm + info.samples_per_channel * info.channels);
    }
  for (ostrel_decoder* x : d) ostrel_decoder_destroy(x);
  return out;
}

// Loud noise over a falling tone, loud enough for the decoder to clip now and then.
std::vector<int16_t> test_pcm(int frames) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  uint32_t state = 5;
  for (size_t i = 0; i < pcm.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const int tone = static_cast<int>((i / 2 * (97 - i / 4000)) % 600) * 50 - 15000;
    pcm[i] = static_cast<int16_t>(tone + static_cast<int>(state >> 18) - 8192);
  }
  return pcm;
}

}  // namespace

TEST(CpuPaths, CodersOfBothPathsSideBySideGiveTheSameOutput) {
  struct Case {
    int layer, mode, model, kbps;
  };
  const Case cases[] = {{2, OSTREL_MODE_JOINT_STEREO, 1, 192},
                        {1, OSTREL_MODE_STEREO, 2, 256},
                        {2, OSTREL_MODE_STEREO, 2, 384}};
  const std::vector<int16_t> pcm = test_pcm(20000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer * 10 + c.model);
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.layer = c.layer;
    s.mode = c.mode;
    s.model = c.model;
    s.channels = 2;
    s.sample_rate = 44100;
    s.bitrate_kbps = c.kbps;
    const std::vector<Bytes> streams = encode_side_by_side(s, pcm);
    EXPECT_GT(streams[0].size(), 10000u);
    EXPECT_EQ(streams[0], streams[1]);
    for (int half = 0; half < 2; ++half) {
      const std::vector<std::vector<int16_t>> decoded = decode_side_by_side(streams[0], half);
      EXPECT_FALSE(decoded[0].empty());
      EXPECT_EQ(decoded[0], decoded[1]) << "half rate " << half;
    }
  }
}
