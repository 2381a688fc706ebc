// Encoders and decoders in several threads at once give the bytes and samples they give one at
// a time; CI also runs this under ThreadSanitizer. The threads run first, so that every table
// built on first use is built while they race for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

struct Job {
  int layer, mode, model, rate, kbps;
};

// Layers, both models and every rate, so that each kind of derived table is built.
constexpr Job JOBS[] = {
    {2, OSTREL_MODE_STEREO, 1, 44100, 192},       {2, OSTREL_MODE_JOINT_STEREO, 1, 48000, 128},
    {1, OSTREL_MODE_STEREO, 1, 32000, 256},       {1, OSTREL_MODE_MONO, 1, 44100, 96},
    {2, OSTREL_MODE_STEREO, 2, 44100, 192},       {2, OSTREL_MODE_MONO, 2, 48000, 64},
    {1, OSTREL_MODE_JOINT_STEREO, 2, 32000, 192}, {2, OSTREL_MODE_DUAL_CHANNEL, 2, 32000, 256},
    {2, OSTREL_MODE_STEREO, 1, 22050, 160},       {1, OSTREL_MODE_MONO, 1, 16000, 64},
    {2, OSTREL_MODE_JOINT_STEREO, 2, 24000, 96},  {1, OSTREL_MODE_STEREO, 2, 22050, 192},
};

struct Result {
  std::vector<unsigned char> stream;
  std::vector<int16_t> full, half;
};

std::vector<int16_t> test_pcm(int channels, int frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(channels) * static_cast<size_t>(frames));
  uint32_t state = 99;
  for (size_t i = 0; i < pcm.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    pcm[i] = static_cast<int16_t>(static_cast<int>((i / channels * 31) % 4000) * 8 - 16000 +
                                  static_cast<int>(state >> 24));
  }
  return pcm;
}

std::vector<int16_t> decode(const std::vector<unsigned char>& stream, int half_rate) {
  std::vector<int16_t> out;
  ostrel_decoder* d = nullptr;
  EXPECT_EQ(ostrel_decoder_create(half_rate, &d), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_feed(d, stream.data(), stream.size()), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_finish(d), OSTREL_OK);
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  while (ostrel_decode_frame(d, pcm, &info) == OSTREL_OK)
    out.insert(out.end(), pcm, pcm + info.samples_per_channel * info.channels);
  ostrel_decoder_destroy(d);
  return out;
}

Result run_job(const Job& job) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.layer = job.layer;
  s.mode = job.mode;
  s.model = job.model;
  s.channels = job.mode == OSTREL_MODE_MONO ? 1 : 2;
  s.sample_rate = job.rate;
  s.bitrate_kbps = job.kbps;
  ostrel_encoder* e = nullptr;
  Result r;
  EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
  if (!e) return r;
  const int frames = 8 * ostrel_samples_per_frame(e) + 10;
  const std::vector<int16_t> pcm = test_pcm(s.channels, frames);
  std::vector<unsigned char> out(ostrel_encode_bound(e, static_cast<size_t>(frames)));
  size_t got = 0;
  EXPECT_EQ(ostrel_encode(e, pcm.data(), static_cast<size_t>(frames), out.data(), out.size(), &got),
            OSTREL_OK);
  r.stream.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
  EXPECT_EQ(ostrel_encoder_finish(e, out.data(), out.size(), &got), OSTREL_OK);
  r.stream.insert(r.stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
  ostrel_encoder_destroy(e);
  r.full = decode(r.stream, 0);
  r.half = decode(r.stream, 1);
  return r;
}

}  // namespace

TEST(Threads, ConcurrentCodingEqualsOneAtATime) {
  constexpr size_t N = sizeof JOBS / sizeof JOBS[0];
  constexpr int ROUNDS = 2;  // every job twice at once: the same tables from two threads
  std::vector<Result> concurrent(N * ROUNDS);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < N * ROUNDS; ++i)
    threads.emplace_back([&concurrent, i] { concurrent[i] = run_job(JOBS[i % N]); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    const Result alone = run_job(JOBS[i]);
    EXPECT_GT(alone.stream.size(), 8 * 100u);  // 9 frames of at least 104 bytes
    EXPECT_FALSE(alone.full.empty());
    for (int round = 0; round < ROUNDS; ++round) {
      const Result& r = concurrent[i + N * round];
      EXPECT_EQ(r.stream, alone.stream);
      EXPECT_EQ(r.full, alone.full);
      EXPECT_EQ(r.half, alone.half);
    }
  }
}
