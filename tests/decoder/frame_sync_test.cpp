// Which bytes are frames, through the library: junk before, between and after frames, syncwords
// inside a frame, and how soon a live stream's frames come out.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame_fields.h"
#include "ostrel/decoder.h"

using namespace frame_fields;

namespace {

struct Decode {
  std::vector<int16_t> pcm;
  uint64_t frames = 0, skipped = 0;
  std::vector<std::size_t> fed_at;  // bytes fed when each frame came out
};

// Feeds `bytes` in pieces of `piece` bytes, decoding as it goes.
Decode decode(const std::string& bytes, std::size_t piece = 4096) {
  Decode d;
  ostrel_decoder* dec = nullptr;
  EXPECT_EQ(ostrel_decoder_create(0, &dec), OSTREL_OK);
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  std::size_t fed = 0;
  for (;;) {
    const int code = ostrel_decode_frame(dec, pcm, &info);
    if (code == OSTREL_NEED_INPUT) {
      const std::size_t n = std::min(piece, bytes.size() - fed);
      if (n == 0)
        EXPECT_EQ(ostrel_decoder_finish(dec), OSTREL_OK);
      else
        EXPECT_EQ(ostrel_decoder_feed(dec, bytes.data() + fed, n), OSTREL_OK);
      fed += n;
      continue;
    }
    if (code != OSTREL_OK) break;
    EXPECT_TRUE(info.layer >= 1 && info.layer <= 3);
    EXPECT_NE(info.sample_rate, 0);
    EXPECT_NE(info.bitrate_kbps, 0);
    d.pcm.insert(d.pcm.end(), pcm, pcm + info.samples_per_channel * info.channels);
    d.fed_at.push_back(fed);
    ++d.frames;
  }
  d.skipped = ostrel_decoder_bytes_skipped(dec);
  ostrel_decoder_destroy(dec);
  return d;
}

// Six Layer II frames at 44.1 kHz (padded and not), their contents random, and where each ends.
struct Stream {
  std::string bytes;
  std::vector<std::size_t> ends;
};

Stream clean_stream(int layer = 2, int id = format::ID_MPEG1) {
  std::mt19937 rng(31);
  Stream s;
  BitString bits;
  for (int i = 0; i < 6; ++i) {
    FrameContent f;
    f.header.id = id;
    f.header.layer = layer;
    f.header.has_crc = i % 2;
    f.header.bitrate_index = 14;
    f.header.padding_bit = i % 3 == 1;
    f.header.mode = i < 3 ? format::MODE_STEREO : format::MODE_JOINT;
    fill_random(f, rng, 5, 30, 0xFF);
    limit_allocation(f, 2);
    put_frame(bits, f);
    s.ends.push_back(bits.bytes.size());
  }
  s.bytes = bits.bytes;
  return s;
}

std::string random_bytes(std::mt19937& rng, std::size_t n) {
  std::string junk(n, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  return junk;
}

std::string without_trailing_zeros(std::string s) {
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

TEST(FrameSync, JunkAroundFramesGivesTheCleanStream) {
  const Stream clean = clean_stream();
  const Decode reference = decode(clean.bytes);
  ASSERT_EQ(reference.frames, 6u);
  EXPECT_EQ(reference.skipped, 0u);
  std::string ff_fd;
  for (int i = 0; i < 500; ++i) ff_fd += "\xFF\xFD";
  std::vector<std::string> junks = {std::string(1000, '\xFF'), ff_fd};
  std::mt19937 rng(37);
  for (int seed = 0; seed < 12; ++seed) junks.push_back(random_bytes(rng, 2048));
  for (std::size_t j = 0; j < junks.size(); ++j) {
    const std::string& junk = junks[j];
    const std::string& at_end = without_trailing_zeros(junk);
    const struct {
      const char* where;
      std::string bytes;
      uint64_t skipped;
    } cases[] = {
        {"before", junk + clean.bytes, junk.size()},
        {"between", clean.bytes.substr(0, clean.ends[2]) + junk + clean.bytes.substr(clean.ends[2]),
         junk.size()},
        {"after", clean.bytes + junk, at_end.size()},
        {"everywhere",
         junk + clean.bytes.substr(0, clean.ends[3]) + junk + clean.bytes.substr(clean.ends[3]) +
             junk,
         2 * junk.size() + at_end.size()},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "junk " << j << " " << c.where);
      for (std::size_t piece : {std::size_t{1} << 20, std::size_t{61}}) {
        const Decode d = decode(c.bytes, piece);
        EXPECT_EQ(d.frames, 6u);
        EXPECT_TRUE(d.pcm == reference.pcm);
        EXPECT_EQ(d.skipped, c.skipped);
      }
    }
  }
}

TEST(FrameSync, FramesWithoutAConfirmingNeighbourAreLost) {
  const Stream clean = clean_stream();
  const std::string one = clean.bytes.substr(0, clean.ends[0]);
  const std::string junk = "not a frame, just text";
  // A lone frame between two runs of junk, or before junk; and a first frame cut short.
  for (const std::string& bytes : {junk + one + junk, one + junk, one.substr(0, one.size() - 1)}) {
    const Decode d = decode(bytes);
    EXPECT_EQ(d.frames, 0u);
    EXPECT_EQ(d.skipped, without_trailing_zeros(bytes).size());  // zeros that end it: left out
  }
  // A lone frame with at most 3 bytes after it, or 4 or more zeros (which do count as input).
  EXPECT_EQ(decode(one).frames, 1u);
  EXPECT_EQ(decode(one + "abc").frames, 1u);
  EXPECT_EQ(decode(one + "abc").skipped, 3u);
  EXPECT_EQ(decode(one + std::string(3, '\0')).skipped, 0u);
  EXPECT_EQ(decode(one + std::string(4, '\0')).frames, 0u);
  // Out of sync, the next header must match in id, layer and rate: another layer does not.
  const Stream layer1 = clean_stream(1);
  const Decode mixed = decode(one + layer1.bytes);
  EXPECT_EQ(mixed.frames, 6u);
  EXPECT_EQ(mixed.skipped, one.size());
}

TEST(FrameSync, SyncwordsInsideAFrameAreNotSearched) {
  const Stream clean = clean_stream();
  const Decode reference = decode(clean.bytes);
  std::string bytes = clean.bytes;
  // The zero bytes that end frame 2 now hold a copy of a valid header, and twelve 1 bits.
  const std::size_t end = clean.ends[2];
  ASSERT_EQ(bytes.substr(end - 8, 8), std::string(8, '\0'));
  bytes.replace(end - 8, 4, clean.bytes.substr(0, 4));
  bytes.replace(end - 4, 2, "\xFF\xF0");
  const Decode d = decode(bytes, 7);
  EXPECT_EQ(d.frames, 6u);
  EXPECT_TRUE(d.pcm == reference.pcm);
  EXPECT_EQ(d.skipped, 0u);
}

TEST(FrameSync, LiveStreamFramesComeOutAsSoonAsTheyArrive) {
  for (int id : {format::ID_MPEG1, format::ID_LSF}) {
    const Stream clean = clean_stream(2, id);
    const Decode d = decode(clean.bytes, 1);
    ASSERT_EQ(d.frames, 6u);
    // The first frame waits for the next header; the others, in sync, for their own bytes.
    EXPECT_EQ(d.fed_at[0], clean.ends[0] + 4);
    for (std::size_t k = 1; k + 1 < 6; ++k) EXPECT_EQ(d.fed_at[k], clean.ends[k]) << k;
    EXPECT_TRUE(d.pcm == decode(clean.bytes).pcm);
  }
}

TEST(FrameSync, LowSamplingRateFramesCarryTheirRate) {
  const Stream clean = clean_stream(2, format::ID_LSF);
  ostrel_decoder* dec = nullptr;
  ASSERT_EQ(ostrel_decoder_create(0, &dec), OSTREL_OK);
  ASSERT_EQ(ostrel_decoder_feed(dec, clean.bytes.data(), clean.bytes.size()), OSTREL_OK);
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  ASSERT_EQ(ostrel_decode_frame(dec, pcm, &info), OSTREL_OK);
  EXPECT_EQ(info.sample_rate, 22050);
  EXPECT_EQ(info.bitrate_kbps, 160);
  EXPECT_EQ(info.samples_per_channel, 1152);
  ostrel_decoder_destroy(dec);
  // 144 x 160000 / 22050 = 1044 bytes, 1045 with padding.
  EXPECT_EQ(clean.ends[0], 1044u);
  EXPECT_EQ(clean.ends[1] - clean.ends[0], 1045u);
}
