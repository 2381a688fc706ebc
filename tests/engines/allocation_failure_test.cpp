// Every allocation of a coder's life failing in turn, with one thread and with workers: each
// entry point returns a clean code (never lets an exception out), the coder stays safe to
// destroy, and where the header says it can be used again it gives the bytes it would have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Layer II frames of one worker's chunk.
constexpr int CHUNK_FRAMES = 128;
// The most allocation numbers a sweep tries before it counts as endless.
constexpr long MAX_SWEEP = 100000;

ostrel_settings settings_for(int threads) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.threads = threads;
  return s;
}

// Noise over a slow tone, as stereo Layer II frames.
std::vector<int16_t> test_pcm(int frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 1152 * 2);
  uint32_t state = 99;
  for (size_t i = 0; i < pcm.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    pcm[i] = static_cast<int16_t>(static_cast<int>((i / 2 * 29) % 8000) * 3 - 12000 +
                                  static_cast<int>(state >> 21) - 1024);
  }
  return pcm;
}

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211u;
  return h;
}

constexpr uint64_t FNV_START = 14695981039346656037u;

struct Outcome {
  int code = OSTREL_OK;     // the first failure's, or OSTREL_OK
  const char* where = "";   // the entry point that returned it
  bool clean_after = true;  // what the coder did after it, as the header says
  uint64_t hash = 0;        // of the output, when there was no failure or the coder recovered
};

// Creates, encodes in pieces of a third of a chunk and finishes, with the nth allocation
// failing; the buffers are the caller's, allocated before.
Outcome encode_run(int threads, const std::vector<int16_t>& pcm, Bytes& out, long n) {
  Outcome o;
  const ostrel_settings s = settings_for(threads);
  ostrel_encoder* e = nullptr;
  failing_allocator::fail_at(n);
  o.code = ostrel_encoder_create(&s, &e);
  if (o.code != OSTREL_OK) {
    failing_allocator::stop();
    o.where = "create";
    o.clean_after = e == nullptr;
    return o;
  }
  const size_t piece = CHUNK_FRAMES / 3 * 1152 + 100;
  const size_t samples = pcm.size() / 2;
  uint64_t h = FNV_START;
  size_t written = 0;
  for (size_t at = 0; at < samples && o.code == OSTREL_OK; at += piece) {
    o.code = ostrel_encode(e, pcm.data() + 2 * at, std::min(piece, samples - at), out.data(),
                           out.size(), &written);
    o.where = "encode";
    if (o.code == OSTREL_OK) h = fnv(h, out.data(), written);
  }
  if (o.code == OSTREL_OK) {
    o.code = ostrel_encoder_finish(e, out.data(), out.size(), &written);
    o.where = "finish";
    if (o.code == OSTREL_OK) h = fnv(h, out.data(), written);
  }
  failing_allocator::stop();
  if (o.code != OSTREL_OK) {
    // Either as it was (the call failed before it changed anything) or unusable and saying
    // so; safe to ask and to destroy either way.
    const int next = ostrel_encode(e, pcm.data(), 1, out.data(), out.size(), &written);
    o.clean_after = next == OSTREL_OK || next == OSTREL_ERROR_OUT_OF_MEMORY;
    ostrel_encoder_frames(e);
    ostrel_encode_bound(e, 1);
  }
  o.hash = h;
  ostrel_encoder_destroy(e);
  return o;
}

// Decodes what is fed until it needs more, frame by frame or in lent runs; false with the code
// in `code` on a failure.
bool drain(ostrel_decoder* d, int16_t* pcm, uint64_t& h, int& code, bool lent) {
  if (lent) {
    ostrel_frame_info infos[50];
    for (;;) {
      size_t count = 0;
      const int16_t* values = nullptr;
      ostrel_lent_samples* held = nullptr;
      code = ostrel_decode_frames(d, 50, infos, &count, &values, &held);
      if (code == OSTREL_NEED_INPUT || code == OSTREL_END) return true;
      if (code != OSTREL_OK) return false;
      size_t n = 0;
      for (size_t i = 0; i < count; ++i)
        n += static_cast<size_t>(infos[i].samples_per_channel * infos[i].channels);
      h = fnv(h, values, sizeof(int16_t) * n);
      ostrel_lent_release(held);
    }
  }
  ostrel_frame_info info;
  for (;;) {
    code = ostrel_decode_frame(d, pcm, &info);
    if (code == OSTREL_NEED_INPUT || code == OSTREL_END) return true;
    if (code != OSTREL_OK) return false;
    h = fnv(h, pcm,
            sizeof(int16_t) * static_cast<size_t>(info.samples_per_channel) *
                static_cast<size_t>(info.channels));
  }
}

// The whole stream through a decoder, in pieces of 16 KiB; false on any failure.
bool decode_all(ostrel_decoder* d, const Bytes& stream, int16_t* pcm, uint64_t& h, bool lent) {
  int code = OSTREL_OK;
  for (size_t at = 0; at < stream.size(); at += 16384) {
    if (ostrel_decoder_feed(d, stream.data() + at, std::min<size_t>(16384, stream.size() - at)) !=
        OSTREL_OK)
      return false;
    if (!drain(d, pcm, h, code, lent)) return false;
  }
  return ostrel_decoder_finish(d) == OSTREL_OK && drain(d, pcm, h, code, lent) &&
         code == OSTREL_END;
}

// Creates, feeds a little and resets, then feeds the stream in pieces and decodes as it goes
// (frame by frame, or in lent runs), with the nth allocation failing. A failed feed is retried;
// a failed reset leaves the decoder as it was; after a failed decode a reset makes a decoder
// with workers new again, and one thread lending runs is asked again.
Outcome decode_run(int threads, const Bytes& stream, int16_t* pcm, long n, bool lent) {
  Outcome o;
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  s.threads = threads;
  ostrel_decoder* d = nullptr;
  failing_allocator::fail_at(n);
  o.code = ostrel_decoder_create_with(&s, &d);
  if (o.code != OSTREL_OK) {
    failing_allocator::stop();
    o.where = "create";
    o.clean_after = d == nullptr;
    return o;
  }
  uint64_t h = FNV_START;
  bool decode_failed = false;
  // Decoding allocates only with workers; once it failed it says so until a reset, which makes
  // the decoder new again.
  auto recover = [&](int failed_code) {
    o.code = failed_code;
    o.where = "decode";
    failing_allocator::stop();
    // One thread took no frame: the same call again goes on where it was.
    if (threads == 1 && lent) return failed_code == OSTREL_ERROR_OUT_OF_MEMORY;
    decode_failed = true;
    ostrel_frame_info info;
    o.clean_after = threads > 1 && ostrel_decode_frame(d, pcm, &info) == OSTREL_ERROR_OUT_OF_MEMORY;
    ostrel_decoder_bytes_skipped(d);
    h = FNV_START;
    o.clean_after = o.clean_after && ostrel_decoder_reset(d) == OSTREL_OK &&
                    decode_all(d, stream, pcm, h, lent);
    return false;
  };
  int code = ostrel_decoder_feed(d, stream.data(), 1000);
  if (code == OSTREL_OK) code = ostrel_decoder_reset(d);
  if (code != OSTREL_OK) {
    o.code = code;
    o.where = "feed or reset";
    failing_allocator::stop();
    // As it was: a reset now starts it over.
    o.clean_after = ostrel_decoder_reset(d) == OSTREL_OK;
  }
  for (size_t at = 0; at < stream.size() && o.clean_after; at += 16384) {
    const size_t size = std::min<size_t>(16384, stream.size() - at);
    code = ostrel_decoder_feed(d, stream.data() + at, size);
    if (code != OSTREL_OK) {
      o.code = code;
      o.where = "feed";
      failing_allocator::stop();
      // Nothing appended: the same bytes again.
      o.clean_after = ostrel_decoder_feed(d, stream.data() + at, size) == OSTREL_OK;
    }
    if (!drain(d, pcm, h, code, lent) && !(recover(code) && drain(d, pcm, h, code, lent))) {
      if (!decode_failed) o.clean_after = false;
      break;
    }
  }
  if (o.clean_after && !decode_failed) {
    code = ostrel_decoder_finish(d);
    if (code != OSTREL_OK) {
      o.code = code;
      o.where = "finish";
    } else if (!drain(d, pcm, h, code, lent) && !(recover(code) && drain(d, pcm, h, code, lent))) {
      if (!decode_failed) o.clean_after = false;
    } else if (code != OSTREL_END) {
      o.clean_after = false;
    }
  }
  failing_allocator::stop();
  o.hash = h;
  ostrel_decoder_destroy(d);
  return o;
}

class AllocationFailure : public testing::TestWithParam<int> {};

// Long enough that the workers hand chunks out inside ostrel_encode and decode_frame, and
// a chunk is left for the finish.
int frames_for(int threads) { return (threads + 2) * CHUNK_FRAMES + 17; }

TEST_P(AllocationFailure, EveryAllocationOfAnEncoder) {
  const int threads = GetParam();
  const std::vector<int16_t> pcm = test_pcm(frames_for(threads));
  Bytes out(4 * 1024 * 1024);
  const Outcome whole = encode_run(threads, pcm, out, 0);
  ASSERT_EQ(whole.code, OSTREL_OK) << whole.where;
  long n = 1;
  for (; n < MAX_SWEEP; ++n) {
    const Outcome o = encode_run(threads, pcm, out, n);
    if (!failing_allocator::failed()) {
      EXPECT_EQ(o.code, OSTREL_OK);
      EXPECT_EQ(o.hash, whole.hash);
      break;
    }
    // A failure no allocation of the library's own saw passes as it is.
    if (o.code == OSTREL_OK) continue;
    EXPECT_EQ(o.code, OSTREL_ERROR_OUT_OF_MEMORY) << "allocation " << n << " in " << o.where;
    EXPECT_TRUE(o.clean_after) << "allocation " << n << " in " << o.where;
  }
  EXPECT_LT(n, MAX_SWEEP);
}

void sweep_decoder(int threads, bool lent) {
  const std::vector<int16_t> pcm = test_pcm(frames_for(threads));
  Bytes stream(pcm.size() * 2);
  {
    const ostrel_settings s = settings_for(1);
    ostrel_encoder* e = nullptr;
    ASSERT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
    size_t a = 0, b = 0;
    ASSERT_EQ(ostrel_encode(e, pcm.data(), pcm.size() / 2, stream.data(), stream.size(), &a),
              OSTREL_OK);
    ASSERT_EQ(ostrel_encoder_finish(e, stream.data() + a, stream.size() - a, &b), OSTREL_OK);
    stream.resize(a + b);
    ostrel_encoder_destroy(e);
  }
  std::vector<int16_t> frame(OSTREL_MAX_FRAME_SAMPLES);
  const Outcome whole = decode_run(threads, stream, frame.data(), 0, lent);
  ASSERT_EQ(whole.code, OSTREL_OK) << whole.where;
  long n = 1;
  for (; n < MAX_SWEEP; ++n) {
    const Outcome o = decode_run(threads, stream, frame.data(), n, lent);
    if (!failing_allocator::failed()) {
      EXPECT_EQ(o.code, OSTREL_OK);
      EXPECT_EQ(o.hash, whole.hash);
      break;
    }
    if (o.code == OSTREL_OK) {
      EXPECT_EQ(o.hash, whole.hash) << "allocation " << n;
      continue;
    }
    EXPECT_EQ(o.code, OSTREL_ERROR_OUT_OF_MEMORY) << "allocation " << n << " in " << o.where;
    EXPECT_TRUE(o.clean_after) << "allocation " << n << " in " << o.where;
    if (o.clean_after && o.where != std::string("create")) {
      EXPECT_EQ(o.hash, whole.hash) << "allocation " << n << " in " << o.where;
    }
  }
  EXPECT_LT(n, MAX_SWEEP);
}

TEST_P(AllocationFailure, EveryAllocationOfADecoder) { sweep_decoder(GetParam(), false); }

TEST_P(AllocationFailure, EveryAllocationOfADecoderLendingRuns) { sweep_decoder(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Threads, AllocationFailure, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int>& p) {
                           return "threads" + std::to_string(p.param);
                         });

}  // namespace
