// A reset decoder is a new decoder: whatever it held (part of a frame, a finished stream, the
// synthesis history, the frame count), the bytes fed after the reset decode as from scratch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library_stream.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

std::vector<unsigned char> encode_tone(int layer, int frames, int step) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.layer = layer;
  return library_stream::encode(s, frames, step, 20000);
}

// What one decode gives that a reset could spoil: the samples, each frame's own number and the
// decoder's count of skipped bytes. The test compares all three.
struct Decoded {
  std::vector<int16_t> pcm;
  std::vector<uint64_t> numbers;
  uint64_t skipped = 0;
};

// Feeds `bytes` in pieces of `piece`, finishes and collects every frame.
Decoded decode_all(ostrel_decoder* d, const std::vector<unsigned char>& bytes, size_t piece) {
  Decoded out;
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  size_t at = 0;
  for (;;) {
    const int code = ostrel_decode_frame(d, pcm, &info);
    if (code == OSTREL_END) break;
    if (code == OSTREL_NEED_INPUT) {
      const size_t n = std::min(piece, bytes.size() - at);
      // When the input is used up, n is 0 and the decoder is finished instead of fed; the loop
      // then runs on until OSTREL_END. With 700 bytes and pieces of 333, the feeds are 333, 333
      // and 34, then comes the finish.
      EXPECT_EQ(n ? ostrel_decoder_feed(d, bytes.data() + at, n) : ostrel_decoder_finish(d),
                OSTREL_OK);
      at += n;
      continue;
    }
    EXPECT_EQ(code, OSTREL_OK);
    // The check above doesn't leave the loop, so an error that came back on each call would keep
    // it running.
    if (code != OSTREL_OK) break;
    out.pcm.insert(out.pcm.end(), pcm, pcm + info.samples_per_channel * info.channels);
    out.numbers.push_back(info.frame_number);
  }
  out.skipped = ostrel_decoder_bytes_skipped(d);
  return out;
}

// What the decoder held before the reset.
enum class Before { HALF_A_FRAME, SEVERAL_FRAMES, FINISHED, NOTHING };

TEST(DecoderReset, DecodesTheFollowingBytesAsANewDecoder) {
  // Junk ahead of the first stream, so that its skipped-byte count is not the second's.
  std::vector<unsigned char> first(200, 0x55);
  const std::vector<unsigned char> tone = encode_tone(2, 6, 7);
  first.insert(first.end(), tone.begin(), tone.end());
  for (int layer : {1, 2}) {
    // Differs from the first stream in step and frame count (13 and 5 against 7 and 6), so samples
    // or numbers left over from before the reset would show.
    const std::vector<unsigned char> second = encode_tone(layer, 5, 13);
    for (int half_rate : {0, 1}) {
      for (int threads : {1, 3}) {
        ostrel_decoder_settings settings;
        ostrel_decoder_settings_init(&settings);
        settings.half_rate = half_rate;
        settings.threads = threads;
        ostrel_decoder* fresh = nullptr;
        ASSERT_EQ(ostrel_decoder_create_with(&settings, &fresh), OSTREL_OK);
        // The reference comes from a decoder with the same settings that has seen nothing else.
        const Decoded expected = decode_all(fresh, second, 1000);
        ostrel_decoder_destroy(fresh);
        // Two empty results would compare equal and prove nothing.
        ASSERT_FALSE(expected.pcm.empty());
        for (Before before :
             {Before::HALF_A_FRAME, Before::SEVERAL_FRAMES, Before::FINISHED, Before::NOTHING}) {
          SCOPED_TRACE(testing::Message()
                       << "layer " << layer << " half " << half_rate << " threads " << threads
                       << " case " << static_cast<int>(before));
          ostrel_decoder* d = nullptr;
          ASSERT_EQ(ostrel_decoder_create_with(&settings, &d), OSTREL_OK);
          int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
          ostrel_frame_info info;
          // NOTHING has no branch: the decoder is reset just as it was created.
          if (before == Before::HALF_A_FRAME) {
            // The 200 junk bytes and the first 100 of the tone, with no decode call before the
            // reset.
            ASSERT_EQ(ostrel_decoder_feed(d, first.data(), 300), OSTREL_OK);
          } else if (before == Before::SEVERAL_FRAMES) {
            // The last 700 bytes are held back and the stream isn't finished, so the reset comes
            // in mid-stream, after the loop has taken the frames that were ready.
            ASSERT_EQ(ostrel_decoder_feed(d, first.data(), first.size() - 700), OSTREL_OK);
            while (ostrel_decode_frame(d, pcm, &info) == OSTREL_OK) {
            }
          } else if (before == Before::FINISHED) {
            // Runs to OSTREL_END, so the reset must also undo the finish.
            decode_all(d, first, first.size());
          }
          ASSERT_EQ(ostrel_decoder_reset(d), OSTREL_OK);
          // Pieces of 333 against the reference's 1000: the result mustn't depend on how the input
          // is cut.
          const Decoded got = decode_all(d, second, 333);
          EXPECT_EQ(got.numbers, expected.numbers);
          EXPECT_EQ(got.pcm, expected.pcm);
          EXPECT_EQ(got.skipped, expected.skipped);
          ostrel_decoder_destroy(d);
        }
      }
    }
  }
  EXPECT_EQ(ostrel_decoder_reset(nullptr), OSTREL_ERROR_INVALID_ARGUMENT);
}

}  // namespace
