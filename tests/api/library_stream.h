// A stream made by the library from a sawtooth-like tone, for the decoder's API tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

}  // namespace library_stream
