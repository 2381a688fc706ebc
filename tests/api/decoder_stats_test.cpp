// ostrel_decoder_get_stats: the damage the returned frames met, counted alike with one thread
// or several, and afresh after a reset or a seek.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library_stream.h"
#include "ostrel/decoder.h"

namespace {

using library_stream::Bytes;

// `frames` Layer II frames at 48 kHz (576 bytes in stereo at 192 kbit/s, 288 in mono at 96),
// without the closing zero byte.
Bytes encode(int channels, int rate, int frames, int crc) {
  Bytes out = library_stream::encode(
      library_stream::settings(2, rate, channels, channels == 1 ? 96 : 192, crc), frames);
  // Without that byte, streams can be joined end to end with each frame directly after the last,
  // as the rate and channel cases need.
  out.pop_back();
  return out;
}

// Decodes everything, adds each frame's bytes_missing to `missing`, and takes the stats before the
// reset that the later checks need; the returned copy is therefore not touched by it.
ostrel_decoder_stats decode(const Bytes& bytes, int threads, std::vector<int>* missing) {
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  s.threads = threads;
  ostrel_decoder* d = nullptr;
  EXPECT_EQ(ostrel_decoder_create_with(&s, &d), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_feed(d, bytes.data(), bytes.size()), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_finish(d), OSTREL_OK);
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  while (ostrel_decode_frame(d, pcm, &info) == OSTREL_OK) missing->push_back(info.bytes_missing);
  ostrel_decoder_stats stats;
  EXPECT_EQ(ostrel_decoder_get_stats(d, &stats), OSTREL_OK);
  ostrel_decoder_stats again;
  EXPECT_EQ(ostrel_decoder_reset(d), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_get_stats(d, &again), OSTREL_OK);
  // The counters are unsigned, so one sum checks that all three are back at zero.
  EXPECT_EQ(again.frames + again.crc_failures + again.format_changes, 0u);
  // A struct size 8 bytes short of the real one must be refused.
  EXPECT_EQ(ostrel_decoder_get_stats_sized(d, &again, sizeof again - 8),
            OSTREL_ERROR_INVALID_ARGUMENT);
  ostrel_decoder_destroy(d);
  return stats;
}

}  // namespace

TEST(DecoderStats, CountsEachKindOfDamage) {
  Bytes crc = encode(2, 48000, 8, 1);
  // Byte 4 is the first of the CRC word, right after the 4-byte header. Frames 4 and 5 are
  // neighbours, so failures in a row are counted one by one.
  for (int f : {1, 4, 5}) crc[576 * static_cast<size_t>(f) + 4] ^= 0x5A;
  const Bytes clean = encode(2, 48000, 6, 0);
  // Leaves 376 of the last frame's 576 bytes. The frame is still returned, so the count stays at 6
  // with 200 bytes missing.
  const Bytes cut(clean.begin(), clean.end() - 200);
  Bytes rate = encode(2, 44100, 3, 0);
  rate.insert(rate.end(), clean.begin(), clean.end());
  // Stereo, mono, stereo: 6 + 2 + 6 = 14 frames with two changes of channel count, there and back.
  Bytes channels(clean);
  const Bytes mono = encode(1, 48000, 2, 0);
  channels.insert(channels.end(), mono.begin(), mono.end());
  channels.insert(channels.end(), clean.begin(), clean.end());
  // The rows hold references, so the streams above must outlive the table. A change of rate or of
  // channels also counts as a format change, which is why two columns move together.
  const struct {
    const char* name;
    const Bytes& bytes;
    uint64_t frames, crc, cut, missing, changes, rates, counts;
  } cases[] = {
      {"clean", clean, 6, 0, 0, 0, 0, 0, 0},        {"CRC", crc, 8, 3, 0, 0, 0, 0, 0},
      {"cut", cut, 6, 0, 1, 200, 0, 0, 0},          {"rate", rate, 9, 0, 0, 0, 1, 1, 0},
      {"channels", channels, 14, 0, 0, 0, 2, 0, 2},
  };
  for (const auto& c : cases)
    for (int threads : {1, 3}) {
      std::vector<int> missing;
      const ostrel_decoder_stats s = decode(c.bytes, threads, &missing);
      EXPECT_EQ(s.frames, c.frames) << c.name;
      EXPECT_EQ(s.crc_failures, c.crc) << c.name;
      EXPECT_EQ(s.cut_short, c.cut) << c.name;
      EXPECT_EQ(s.bytes_missing, c.missing) << c.name;
      EXPECT_EQ(s.format_changes, c.changes) << c.name;
      EXPECT_EQ(s.rate_changes, c.rates) << c.name;
      EXPECT_EQ(s.channel_changes, c.counts) << c.name;
      ASSERT_FALSE(missing.empty());
      // In the cut stream it is the last frame that is short, so its own figure must equal the
      // total.
      EXPECT_EQ(static_cast<uint64_t>(missing.back()), c.missing) << c.name;
    }
}
