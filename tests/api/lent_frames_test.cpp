// ostrel_decode_frames: runs of frames whose samples the decoder lends give exactly what
// ostrel_decode_frame gives, frame for frame, with one thread or several, after a seek too; the
// samples of every run held stay as they were until released, even after the decoder is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library_stream.h"
#include "ostrel/decoder.h"

namespace {

using library_stream::Bytes;

// What either way of decoding gave: the infos one per frame, the samples of all frames run
// together, so that the run lengths leave no trace in the comparison.
struct Decoded {
  std::vector<ostrel_frame_info> infos;
  std::vector<int16_t> pcm;
};

using library_stream::drain;
using library_stream::make_decoder;

// The reference for in_runs. It copies the samples out after each frame, and hands the code back
// to drain, which feeds, finishes or stops by it.
Decoded frame_by_frame(ostrel_decoder* d, const Bytes& bytes, size_t from) {
  Decoded out;
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  drain(d, bytes, from, [&] {
    const int code = ostrel_decode_frame(d, pcm, &info);
    if (code == OSTREL_OK) {
      out.infos.push_back(info);
      out.pcm.insert(out.pcm.end(), pcm, pcm + info.samples_per_channel * info.channels);
    }
    return code;
  });
  return out;
}

// Every run is held until the end and read only then; runs of at most `most` frames.
Decoded in_runs(ostrel_decoder* d, const Bytes& bytes, size_t from, size_t most,
                bool destroy_first) {
  // The samples are borrowed: pcm is valid until `lent` is released, and nothing is copied before
  // then.
  struct Run {
    const int16_t* pcm;
    size_t values;
    ostrel_lent_samples* lent;
  };
  std::vector<Run> runs;
  Decoded out;
  // One array serves every call, so the infos are copied out inside the step, unlike the samples,
  // which stay where the decoder put them.
  std::vector<ostrel_frame_info> infos(most);
  drain(d, bytes, from, [&] {
    // A value that no call should leave behind, so the check for 0 below shows that the library
    // wrote it.
    size_t count = 99;
    const int16_t* pcm = nullptr;
    ostrel_lent_samples* lent = nullptr;
    const int code = ostrel_decode_frames(d, most, infos.data(), &count, &pcm, &lent);
    if (code != OSTREL_OK) {
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(lent, nullptr);
      return code;
    }
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, most);
    size_t values = 0;
    for (size_t i = 0; i < count; ++i) {
      out.infos.push_back(infos[i]);
      // A run's samples lie one frame after another from pcm on, so the sum over its infos is the
      // length to read.
      values += static_cast<size_t>(infos[i].samples_per_channel * infos[i].channels);
    }
    runs.push_back({pcm, values, lent});
    return code;
  });
  // When set, this function consumes the decoder and the caller must not destroy it again;
  // otherwise it stays the caller's.
  if (destroy_first) ostrel_decoder_destroy(d);
  // In the order the runs were lent, so the samples line up with infos. Each is released once,
  // after its copy is made.
  for (const Run& r : runs) {
    out.pcm.insert(out.pcm.end(), r.pcm, r.pcm + r.values);
    ostrel_lent_release(r.lent);
  }
  return out;
}

void expect_same(const Decoded& a, const Decoded& b, const std::string& name) {
  ASSERT_EQ(a.infos.size(), b.infos.size()) << name;
  // The infos are compared as raw bytes, so a field added to the struct is covered without a
  // change here. The sizes are asserted equal first, since the loop indexes both.
  for (size_t i = 0; i < a.infos.size(); ++i)
    ASSERT_EQ(std::memcmp(&a.infos[i], &b.infos[i], sizeof(ostrel_frame_info)), 0)
        << name << ", frame " << i;
  EXPECT_EQ(a.pcm, b.pcm) << name;
}

// The last two fields are 0 or 1. half_rate goes to the decoder, the others to the encoder.
struct Case {
  const char* name;
  int layer, rate, channels, bitrate, crc, half_rate;
};

TEST(LentFrames, GiveWhatFrameByFrameGives) {
  const Case cases[] = {
      {"layer 2 stereo", 2, 44100, 2, 192, 0, 0},
      {"layer 2 mono with CRC, half rate", 2, 48000, 1, 64, 1, 1},
      {"layer 1 stereo", 1, 32000, 2, 384, 0, 0},
  };
  // Each stream has 700 frames. Runs of at most 1 match frame by frame, 5 cuts the stream evenly,
  // and 1000 is more than there are, so there the decoder alone decides how long a run is.
  for (const Case& c : cases) {
    const Bytes bytes = library_stream::encode(
        library_stream::settings(c.layer, c.rate, c.channels, c.bitrate, c.crc), 700);
    ostrel_decoder* one = make_decoder(1, c.half_rate);
    const Decoded expected = frame_by_frame(one, bytes, 0);
    ostrel_decoder_destroy(one);
    for (int threads : {1, 3})
      for (size_t most : {size_t{1}, size_t{5}, size_t{1000}})
        for (bool destroy_first : {false, true}) {
          const std::string name = std::string(c.name) + ", threads " + std::to_string(threads) +
                                   ", runs of " + std::to_string(most) +
                                   (destroy_first ? ", released after destroy" : "");
          ostrel_decoder* d = make_decoder(threads, c.half_rate);
          expect_same(in_runs(d, bytes, 0, most, destroy_first), expected, name);
          // With destroy_first in_runs has already done this.
          if (!destroy_first) ostrel_decoder_destroy(d);
        }
  }
}

TEST(LentFrames, AfterASeekTheFirstRunBeginsAtTheTarget) {
  const Bytes bytes = library_stream::encode(library_stream::settings(2, 44100, 2, 192), 700);
  // The stream holds 700 * 1152 = 806400 samples per channel. The targets are its start, a place
  // inside the first frame, one inside frame 260 (300000 / 1152 = 260.4), and one past the end.
  for (int threads : {1, 3})
    for (uint64_t target : {uint64_t{0}, uint64_t{1000}, uint64_t{300000}, uint64_t{2000000}}) {
      const std::string name =
          "threads " + std::to_string(threads) + ", sample " + std::to_string(target);
      ostrel_decoder* a = make_decoder(threads, 0);
      ostrel_decoder* b = make_decoder(threads, 0);
      uint64_t from_a = 0, from_b = 0;
      // The seek gives back the byte offset to feed from. Each way of decoding gets its own
      // decoder, since decoding uses up the position.
      ASSERT_EQ(ostrel_decoder_seek(a, target, &from_a), OSTREL_OK);
      ASSERT_EQ(ostrel_decoder_seek(b, target, &from_b), OSTREL_OK);
      const Decoded expected = frame_by_frame(a, bytes, static_cast<size_t>(from_a));
      expect_same(in_runs(b, bytes, static_cast<size_t>(from_b), 7, false), expected, name);
      ostrel_decoder_destroy(a);
      ostrel_decoder_destroy(b);
    }
}

TEST(LentFrames, RefusesWhatItCannotFill) {
  ostrel_decoder* d = make_decoder(1, 0);
  ostrel_frame_info infos[2];
  size_t count = 0;
  const int16_t* pcm = nullptr;
  ostrel_lent_samples* lent = nullptr;
  EXPECT_EQ(ostrel_decode_frames(nullptr, 2, infos, &count, &pcm, &lent),
            OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_decode_frames(d, 0, infos, &count, &pcm, &lent), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_decode_frames(d, 2, nullptr, &count, &pcm, &lent),
            OSTREL_ERROR_INVALID_ARGUMENT);
  // The size given for one info, 8 bytes, is smaller than the struct.
  EXPECT_EQ(ostrel_decode_frames_sized(d, 2, infos, 8, &count, &pcm, &lent),
            OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_decode_frames(d, 2, infos, &count, &pcm, nullptr),
            OSTREL_ERROR_INVALID_ARGUMENT);
  // The same arguments, now all valid, get past the checks; with nothing fed yet the answer is a
  // request for input.
  EXPECT_EQ(ostrel_decode_frames(d, 2, infos, &count, &pcm, &lent), OSTREL_NEED_INPUT);
  // Releasing null has to be harmless.
  ostrel_lent_release(nullptr);
  ostrel_decoder_destroy(d);
}

}  // namespace
