// ostrel_decoder_seek: after a seek to sample k and feeding from the offset it names, the
// decoder gives exactly the samples a decode from the start gives from k on, whatever it knew
// of the stream, with one thread or several; and ostrel_probe_stream's facts and duration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library_stream.h"
#include "ostrel/decoder.h"

namespace {

using library_stream::Bytes;

Bytes encode(int layer, int rate, int channels, int bitrate, int frames, int crc = 0) {
  return library_stream::encode(library_stream::settings(layer, rate, channels, bitrate, crc),
                                frames);
}

using library_stream::make_decoder;

// Feeds bytes[from..] in pieces and returns every value decoded (frames interleaved in turn).
std::vector<int16_t> decode_from(ostrel_decoder* d, const Bytes& bytes, size_t from) {
  std::vector<int16_t> out;
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  library_stream::drain(d, bytes, from, [&] {
    const int code = ostrel_decode_frame(d, pcm, &info);
    if (code == OSTREL_OK)
      out.insert(out.end(), pcm, pcm + info.samples_per_channel * info.channels);
    return code;
  });
  return out;
}

// The frames' offsets, each frame's length from its own header.
std::vector<size_t> frame_offsets(const Bytes& bytes) {
  std::vector<size_t> at;
  ostrel_stream_info info;
  for (size_t p = 0; ostrel_probe_stream(bytes.data() + p, bytes.size() - p, &info) == OSTREL_OK &&
                     info.first_frame_offset == 0;
       p += static_cast<size_t>(info.frame_bytes))
    at.push_back(p);
  return at;
}

// Seeks to each target, first on a decoder that knows nothing of the stream, then on one that
// decoded it all and seeks back and forth; checks the samples after each seek, with `channels`
// values per sample time throughout. Targets count samples at the output rate (halved at half
// rate).
void check_seeks(const Bytes& bytes, int channels, const std::vector<uint64_t>& targets,
                 const std::string& name, int half_rate = 0) {
  ostrel_decoder* whole = make_decoder(1, half_rate);
  const std::vector<int16_t> all = decode_from(whole, bytes, 0);
  ostrel_decoder_destroy(whole);
  const uint64_t total = all.size() / static_cast<size_t>(channels);
  for (int threads : {1, 3}) {
    ostrel_decoder* knowing = make_decoder(threads, half_rate);
    decode_from(knowing, bytes, 0);
    for (uint64_t k : targets) {
      const uint64_t target = k == UINT64_MAX ? total - 1 : k;
      const size_t first = static_cast<size_t>(std::min(target, total)) * channels;
      const std::vector<int16_t> expected(all.begin() + static_cast<std::ptrdiff_t>(first),
                                          all.end());
      const std::string where =
          name + ", threads " + std::to_string(threads) + ", sample " + std::to_string(target);
      ostrel_decoder* fresh = make_decoder(threads, half_rate);
      uint64_t from = 99;
      ASSERT_EQ(ostrel_decoder_seek(fresh, target, &from), OSTREL_OK);
      EXPECT_EQ(from, 0u) << where;
      EXPECT_EQ(decode_from(fresh, bytes, from), expected) << "fresh, " << where;
      ostrel_decoder_destroy(fresh);
      ASSERT_EQ(ostrel_decoder_seek(knowing, target, &from), OSTREL_OK);
      ASSERT_LE(from, bytes.size());
      EXPECT_EQ(decode_from(knowing, bytes, static_cast<size_t>(from)), expected)
          << "knowing, " << where;
    }
    ostrel_decoder_destroy(knowing);
  }
}

TEST(DecoderSeek, GivesTheWholeDecodesSamplesFromTheTarget) {
  const struct {
    const char* name;
    int layer, rate, bitrate, frames;
  } streams[] = {
      {"Layer II, 44.1 kHz, padded", 2, 44100, 128, 40},
      {"Layer II, 24 kHz", 2, 24000, 64, 40},
      {"Layer I, 44.1 kHz, padded", 1, 44100, 192, 70},
      {"Layer I, 24 kHz", 1, 24000, 96, 70},
  };
  for (const auto& s : streams) {
    const Bytes bytes = encode(s.layer, s.rate, 2, s.bitrate, s.frames);
    const uint64_t spf = s.layer == 1 ? 384 : 1152;
    const uint64_t mid = spf * static_cast<uint64_t>(s.frames) / 2 + 77;
    // 0, inside the first frame, a frame boundary, beyond the first index point, mid-stream, a
    // frame boundary after it, the last sample, past the end, and back to the start.
    check_seeks(bytes, 2, {0, 100, spf, 17 * spf + 5, mid, 33 * spf, UINT64_MAX, 1u << 30, 0},
                s.name);
  }
  // Long enough for several runs of frames on the threads, from a seek's start on.
  check_seeks(encode(2, 48000, 2, 192, 400), 2, {130 * 1152 + 3, 260 * 1152, 399 * 1152 + 1},
              "several runs");
  // At half rate a frame gives half the samples.
  check_seeks(encode(2, 44100, 2, 128, 40), 2, {0, 300, 576, 17 * 576 + 5, UINT64_MAX},
              "Layer II at half rate", 1);
}

TEST(DecoderSeek, WarmsUpOverCrcFailuresAndStaleChannels) {
  // Frames 16 to 31 fail their CRC: the history at frame 32 is that of frame 15.
  Bytes crc = encode(2, 48000, 2, 192, 40, 1);
  const std::vector<size_t> at = frame_offsets(crc);
  ASSERT_EQ(at.size(), 40u);
  for (size_t f = 16; f < 32; ++f) crc[at[f] + 4] ^= 0xFF;
  check_seeks(crc, 2, {31 * 1152, 32 * 1152 + 9, 33 * 1152 + 1}, "CRC failures");
  // Stereo, mono, stereo: after the mono part the second channel's history is the first
  // part's. Samples are counted in stereo time (a mono frame's values are half as many).
  Bytes mixed = encode(2, 48000, 2, 192, 10);
  const Bytes mono = encode(2, 48000, 1, 96, 30), stereo = encode(2, 48000, 2, 192, 20);
  mixed.insert(mixed.end(), mono.begin(), mono.end());
  mixed.insert(mixed.end(), stereo.begin(), stereo.end());
  ostrel_decoder* whole = make_decoder(1);
  const std::vector<int16_t> all = decode_from(whole, mixed, 0);
  ostrel_decoder_destroy(whole);
  for (int threads : {1, 3}) {
    ostrel_decoder* d = make_decoder(threads);
    decode_from(d, mixed, 0);
    for (uint64_t frame : {40, 41, 45}) {
      // Samples before the third part: 40 frames; its values start after 10 stereo frames and
      // 30 mono ones.
      const uint64_t k = frame * 1152 + 3;
      const size_t first = 10 * 1152 * 2 + 30 * 1152 + static_cast<size_t>(k - 40 * 1152) * 2;
      uint64_t from = 0;
      ASSERT_EQ(ostrel_decoder_seek(d, k, &from), OSTREL_OK);
      EXPECT_EQ(decode_from(d, mixed, static_cast<size_t>(from)),
                std::vector<int16_t>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end()))
          << "threads " << threads << ", frame " << frame;
    }
    ostrel_decoder_destroy(d);
  }
}

TEST(DecoderSeek, RefusesNullPointers) {
  uint64_t from = 0;
  EXPECT_EQ(ostrel_decoder_seek(nullptr, 0, &from), OSTREL_ERROR_INVALID_ARGUMENT);
  ostrel_decoder* d = make_decoder(1);
  EXPECT_EQ(ostrel_decoder_seek(d, 0, nullptr), OSTREL_ERROR_INVALID_ARGUMENT);
  ostrel_decoder_destroy(d);
}

TEST(StreamInfo, FactsAndDurationOfTheFirstConfirmedFrame) {
  const Bytes l2 = encode(2, 44100, 2, 128, 30);  // padded frames of 418 and 417 bytes
  const Bytes l2_48k = encode(2, 48000, 1, 96, 25), l1_24k = encode(1, 24000, 2, 96, 50);
  Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
  tagged.resize(30, 0);
  tagged.insert(tagged.end(), l2_48k.begin(), l2_48k.end());
  Bytes junk(333, 0x55);
  junk.insert(junk.end(), l1_24k.begin(), l1_24k.end());
  Bytes tail(l2_48k);
  tail.insert(tail.end(), 128, 'x');
  std::copy_n("TAG", 3, tail.end() - 128);
  Bytes mixed(l2);  // 44.1 kHz at 128 kbit/s, then at 256
  const Bytes loud = encode(2, 44100, 2, 256, 10);
  mixed.pop_back();  // the closing zero byte
  mixed.insert(mixed.end(), loud.begin(), loud.end());
  Bytes gap(l2_48k);  // junk inside: the frames after it are estimated
  gap.insert(gap.begin() + 576 * 10, 100, 0x55);
  const struct {
    const char* name;
    Bytes bytes;
    int version, layer, rate, channels, mode, bitrate, frame_bytes;
    uint64_t offset, duration;
    int exact;
  } cases[] = {
      {"padded Layer II", l2, 1, 2, 44100, 2, OSTREL_MODE_STEREO, 128, 418, 0, 30 * 1152, 1},
      {"ID3v2-tagged", tagged, 1, 2, 48000, 1, OSTREL_MODE_MONO, 96, 288, 30, 25 * 1152, 1},
      {"junk-prefixed Layer I", junk, 2, 1, 24000, 2, OSTREL_MODE_STEREO, 96, 192, 333, 50 * 384,
       1},
      {"ID3v1 tag at the end", tail, 1, 2, 48000, 1, OSTREL_MODE_MONO, 96, 288, 0, 25 * 1152, 1},
      {"mixed bitrates", mixed, 1, 2, 44100, 2, OSTREL_MODE_STEREO, 128, 418, 0, 40 * 1152, 1},
      {"junk inside", gap, 1, 2, 48000, 1, OSTREL_MODE_MONO, 96, 288, 0, 25 * 1152, 0},
  };
  for (const auto& c : cases) {
    ostrel_stream_info info;
    ASSERT_EQ(ostrel_probe_stream(c.bytes.data(), c.bytes.size(), &info), OSTREL_OK) << c.name;
    EXPECT_EQ(info.version, c.version) << c.name;
    EXPECT_EQ(info.layer, c.layer) << c.name;
    EXPECT_EQ(info.sample_rate, c.rate) << c.name;
    EXPECT_EQ(info.channels, c.channels) << c.name;
    EXPECT_EQ(info.mode, c.mode) << c.name;
    EXPECT_EQ(info.bitrate_kbps, c.bitrate) << c.name;
    EXPECT_EQ(info.frame_bytes, c.frame_bytes) << c.name;
    EXPECT_EQ(info.first_frame_offset, c.offset) << c.name;
    EXPECT_EQ(info.duration_exact, c.exact) << c.name;
    if (c.exact)
      EXPECT_EQ(info.duration_samples, c.duration) << c.name;
    else
      EXPECT_NEAR(static_cast<double>(info.duration_samples), static_cast<double>(c.duration),
                  1152.0)
          << c.name;
  }
  ostrel_stream_info info;
  const Bytes none(5000, 0x55);
  EXPECT_EQ(ostrel_probe_stream(none.data(), none.size(), &info), OSTREL_END);
  EXPECT_EQ(ostrel_probe_stream(nullptr, 0, &info), OSTREL_END);
  EXPECT_EQ(ostrel_probe_stream(nullptr, 4, &info), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_probe_stream(l2.data(), l2.size(), nullptr), OSTREL_ERROR_INVALID_ARGUMENT);
}

}  // namespace
