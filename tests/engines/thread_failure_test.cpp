// A worker thread the system refuses to start: the coder's own code and message, nothing
// created (a reset leaves the decoder as it was), and nothing left behind (the sanitizer
// build's leak check runs over this binary).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "engines/worker_pool.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

int refused_index = -1;  // the worker that cannot start

void refuse_worker(int index) {
  if (index == refused_index)
    throw std::system_error(EAGAIN, std::generic_category(), "thread creation refused");
}

// Workers up to `index` start, that one does not.
struct RefuseWorker {
  explicit RefuseWorker(int index) {
    refused_index = index;
    engines::before_worker_start = refuse_worker;
  }
  ~RefuseWorker() { engines::before_worker_start = nullptr; }
};

// One stereo Layer II stream of a few frames, from one thread.
std::vector<unsigned char> short_stream() {
  ostrel_settings s;
  ostrel_settings_init(&s);
  ostrel_encoder* e = nullptr;
  EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
  std::vector<int16_t> pcm(1152 * 2 * 12);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  std::vector<unsigned char> out(ostrel_encode_bound(e, pcm.size() / 2));
  size_t a = 0, b = 0;
  EXPECT_EQ(ostrel_encode(e, pcm.data(), pcm.size() / 2, out.data(), out.size(), &a), OSTREL_OK);
  EXPECT_EQ(ostrel_encoder_finish(e, out.data() + a, out.size() - a, &b), OSTREL_OK);
  out.resize(a + b);
  ostrel_encoder_destroy(e);
  return out;
}

int frames_decoded(ostrel_decoder* d, const std::vector<unsigned char>& stream) {
  EXPECT_EQ(ostrel_decoder_feed(d, stream.data(), stream.size()), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_finish(d), OSTREL_OK);
  std::vector<int16_t> pcm(OSTREL_MAX_FRAME_SAMPLES);
  ostrel_frame_info info;
  int frames = 0;
  while (ostrel_decode_frame(d, pcm.data(), &info) == OSTREL_OK) ++frames;
  return frames;
}

TEST(ThreadFailure, ResourceCodeHasItsOwnMessage) {
  EXPECT_STREQ(ostrel_error_string(OSTREL_ERROR_RESOURCE), "system resource unavailable");
  EXPECT_STRNE(ostrel_error_string(OSTREL_ERROR_RESOURCE),
               ostrel_error_string(OSTREL_ERROR_INVALID_ARGUMENT));
}

// The first, a middle and the last of four workers refused.
TEST(ThreadFailure, CreatingEitherCoderReturnsResource) {
  for (int index : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << "worker " << index);
    RefuseWorker refuse(index);
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.threads = 4;
    ostrel_encoder* e = reinterpret_cast<ostrel_encoder*>(&s);
    EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_ERROR_RESOURCE);
    EXPECT_EQ(e, nullptr);
    ostrel_decoder_settings ds;
    ostrel_decoder_settings_init(&ds);
    ds.threads = 4;
    ostrel_decoder* d = reinterpret_cast<ostrel_decoder*>(&ds);
    EXPECT_EQ(ostrel_decoder_create_with(&ds, &d), OSTREL_ERROR_RESOURCE);
    EXPECT_EQ(d, nullptr);
  }
}

// A reset that cannot start its workers keeps the decoder, its input and its workers.
TEST(ThreadFailure, RefusedResetLeavesTheDecoderAsItWas) {
  const std::vector<unsigned char> stream = short_stream();
  ostrel_decoder_settings ds;
  ostrel_decoder_settings_init(&ds);
  ds.threads = 2;
  ostrel_decoder* d = nullptr;
  ASSERT_EQ(ostrel_decoder_create_with(&ds, &d), OSTREL_OK);
  ASSERT_EQ(ostrel_decoder_feed(d, stream.data(), stream.size() / 2), OSTREL_OK);
  {
    RefuseWorker refuse(1);
    EXPECT_EQ(ostrel_decoder_reset(d), OSTREL_ERROR_RESOURCE);
  }
  const std::vector<unsigned char> rest(stream.begin() + static_cast<long>(stream.size() / 2),
                                        stream.end());
  EXPECT_EQ(frames_decoded(d, rest), 12);
  ASSERT_EQ(ostrel_decoder_reset(d), OSTREL_OK);
  EXPECT_EQ(frames_decoded(d, stream), 12);
  ostrel_decoder_destroy(d);
}

}  // namespace
