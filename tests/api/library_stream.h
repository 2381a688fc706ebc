// A stream made by the library from a sawtooth-like tone, for the decoder's API tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace library_stream {

using Bytes = std::vector<unsigned char>;

// `frames` frames for `settings` (its mode, channels, rate and bitrate), with the closing zero
// byte; sample i of the tone is i * step % span - span / 2.
inline Bytes encode(const ostrel_settings& settings, int frames, int step = 7919,
                    int span = 24000) {
  ostrel_encoder* e = nullptr;
  EXPECT_EQ(ostrel_encoder_create(&settings, &e), OSTREL_OK);
  const size_t n = static_cast<size_t>(ostrel_samples_per_frame(e)) * frames;
  std::vector<int16_t> pcm(static_cast<size_t>(settings.channels) * n);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(static_cast<int>(i * step % span) - span / 2);
  Bytes out(ostrel_encode_bound(e, n));
  size_t written = 0, closing = 0;
  EXPECT_EQ(ostrel_encode(e, pcm.data(), n, out.data(), out.size(), &written), OSTREL_OK);
  EXPECT_EQ(ostrel_encoder_finish(e, out.data() + written, out.size() - written, &closing),
            OSTREL_OK);
  out.resize(written + closing);
  ostrel_encoder_destroy(e);
  return out;
}

// Settings for one or two channels (single channel or stereo).
inline ostrel_settings settings(int layer, int rate, int channels, int bitrate, int crc = 0) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.layer = layer;
  s.sample_rate = rate;
  s.channels = channels;
  s.mode = channels == 1 ? OSTREL_MODE_MONO : OSTREL_MODE_STEREO;
  s.bitrate_kbps = bitrate;
  s.crc = crc;
  return s;
}

// A decoder for `threads` at full (0) or half (1) rate.
inline ostrel_decoder* make_decoder(int threads, int half_rate = 0) {
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  s.threads = threads;
  s.half_rate = half_rate;
  ostrel_decoder* d = nullptr;
  EXPECT_EQ(ostrel_decoder_create_with(&s, &d), OSTREL_OK);
  return d;
}

// Calls `step` (which decodes and returns the library's code) until OSTREL_END, feeding
// bytes[from..] 1000 at a time, then the finish, whenever it asks for input.
template <typename Step>
void drain(ostrel_decoder* d, const Bytes& bytes, size_t from, Step step) {
  size_t at = from;
  for (;;) {
    const int code = step();
    if (code == OSTREL_END) return;
    if (code == OSTREL_NEED_INPUT) {
      const size_t n = std::min<size_t>(1000, bytes.size() - at);
      ASSERT_EQ(n ? ostrel_decoder_feed(d, bytes.data() + at, n) : ostrel_decoder_finish(d),
                OSTREL_OK);
      at += n;
      continue;
    }
    ASSERT_EQ(code, OSTREL_OK);
  }
}

}  // namespace library_stream
