// The decoder's threads setting: runs of frames decoded apart, each by a fresh decoder started
// early enough for the synthesis history, give the frames, infos and samples of one decoder,
// on real, damaged and junk streams, at both rates. CI runs this under ThreadSanitizer too.
#include "engines/parallel_decoder.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel/decoder.h"
#include "ostrel/encoder.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One returned frame with its own copy of the samples. The skipped count is taken at the same
// moment, so two decoders must agree on where junk was passed over, not just on the total.
struct Frame {
  ostrel_frame_info info;
  std::vector<int16_t> pcm;
  uint64_t skipped = 0;  // the stream's bytes skipped once the frame was returned
};

// Compares field by field, so a field added to ostrel_frame_info takes part once it is named here.
bool same(const Frame& a, const Frame& b) {
  const ostrel_frame_info &x = a.info, &y = b.info;
  return x.frame_number == y.frame_number && x.layer == y.layer && x.mode == y.mode &&
         x.mode_extension == y.mode_extension && x.bitrate_kbps == y.bitrate_kbps &&
         x.sample_rate == y.sample_rate && x.channels == y.channels &&
         x.crc_protected == y.crc_protected && x.crc_failed == y.crc_failed &&
         x.clipped == y.clipped && x.samples_per_channel == y.samples_per_channel &&
         x.emphasis == y.emphasis && x.copyright == y.copyright && x.original == y.original &&
         a.pcm == b.pcm && a.skipped == b.skipped;
}

// Feeds `piece` bytes at a time and decodes what it can after each; a last entry without samples
// holds the bytes skipped at the end.
template <typename Feed, typename Finish, typename Next, typename Skipped>
std::vector<Frame> drain(const Bytes& stream, std::size_t piece, Feed feed, Finish finish,
                         Next next, Skipped skipped) {
  // Shared by the library and the engine runs: the four callables hide which one is decoding, so
  // both are fed and asked in the same order.
  std::vector<Frame> frames;
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  std::size_t at = 0;
  for (;;) {
    const int code = next(pcm, info);
    if (code == OSTREL_OK) {
      frames.push_back({info,
                        std::vector<int16_t>(pcm, pcm + info.samples_per_channel * info.channels),
                        skipped()});
    } else if (code == OSTREL_NEED_INPUT) {
      const std::size_t n = std::min(piece, stream.size() - at);
      feed(stream.data() + at, n);
      at += n;
      // Finishes in the same turn that feeds the last piece, so a further request for input isn't
      // needed to end the stream.
      if (at == stream.size()) finish();
    } else {
      EXPECT_EQ(code, OSTREL_END);
      // Because of this entry the result is one longer than the number of frames, and is never
      // empty.
      frames.push_back({ostrel_frame_info{}, {}, skipped()});
      return frames;
    }
  }
}

// Goes through the public API. With threads 1 and the whole stream as one piece it serves as the
// reference for the other runs.
std::vector<Frame> library_decode(const Bytes& stream, int half_rate, int threads,
                                  std::size_t piece) {
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  s.half_rate = half_rate;
  s.threads = threads;
  ostrel_decoder* d = nullptr;
  EXPECT_EQ(ostrel_decoder_create_with(&s, &d), OSTREL_OK);
  auto frames = drain(
      stream, piece, [&](const uint8_t* p, std::size_t n) { ostrel_decoder_feed(d, p, n); },
      [&] { ostrel_decoder_finish(d); },
      [&](int16_t* pcm, ostrel_frame_info& info) { return ostrel_decode_frame(d, pcm, &info); },
      [&] { return ostrel_decoder_bytes_skipped(d); });
  ostrel_decoder_destroy(d);
  return frames;
}

// Drives the engine itself, so that `steps`, the length of a run, can be set far shorter than is
// useful in practice and cuts fall in many places.
std::vector<Frame> chunked_decode(const Bytes& stream, int half_rate, int threads, int steps,
                                  std::size_t piece) {
  // The engine takes a divisor of the sampling rate, 1 or 2, where the settings have a flag of 0
  // or 1.
  engines::ParallelDecoder p(threads, half_rate ? 2 : 1, steps);
  return drain(
      stream, piece, [&](const uint8_t* b, std::size_t n) { p.feed(b, n); }, [&] { p.finish(); },
      [&](int16_t* pcm, ostrel_frame_info& info) {
        // Turns the engine's steps into the library's codes, which drain() works with. END leaves
        // the switch and returns below it, so every path yields a value.
        switch (p.next(pcm, info)) {
          case engines::ParallelDecoder::Step::FRAME:
            return OSTREL_OK;
          case engines::ParallelDecoder::Step::NEED_INPUT:
            return OSTREL_NEED_INPUT;
          case engines::ParallelDecoder::Step::END:
            break;
        }
        return OSTREL_END;
      },
      [&] { return p.bytes_skipped(); });
}

// Stops at the first frame that differs and says whether the samples or just the info did; later
// frames would mostly repeat the same difference.
void expect_same_frames(const std::vector<Frame>& got, const std::vector<Frame>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t f = 0; f < got.size(); ++f)
    ASSERT_TRUE(same(got[f], expected[f]))
        << "frame " << f << (got[f].pcm == expected[f].pcm ? " (info)" : " (samples)") << " of "
        << got.size() << " clipped " << got[f].info.clipped << "/" << expected[f].info.clipped;
}

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the paths of the entries in `dir` that end in one of `ends`. A directory that can't be
// opened gives an empty list, which the caller takes as absent data.
std::vector<std::string> files_in(const std::string& dir, const std::vector<std::string>& ends) {
  std::vector<std::string> paths;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The name must be longer than the ending, so a file called just ".mp2" is passed over and
      // the subtraction can't go below zero.
      for (const std::string& end : ends)
        if (name.size() > end.size() &&
            name.compare(name.size() - end.size(), end.size(), end) == 0)
          paths.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting makes every run take the files alike.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A stream of both layers and both channel counts one after the other, some frames with CRC
// words, then damaged: bytes overwritten (CRC failures, lost syncs, odd side information),
// junk between frames and a cut-off end.
Bytes mixed_damaged_stream() {
  Bytes stream;
  struct Part {
    int layer, mode, kbps, crc, frames;
  };
  // 137 frames in all. Neighbouring parts differ in layer, channel count or both, so the decoder
  // meets a new format at each join.
  const Part parts[] = {{2, OSTREL_MODE_STEREO, 192, 1, 30},
                        {1, OSTREL_MODE_MONO, 128, 0, 25},
                        {1, OSTREL_MODE_JOINT_STEREO, 256, 1, 40},
                        {2, OSTREL_MODE_MONO, 96, 1, 12},
                        {2, OSTREL_MODE_JOINT_STEREO, 128, 0, 30}};
  // A fixed seed, so the damage falls on the same bytes in every run and a failure can be
  // repeated.
  uint32_t state = 7;
  auto random = [&state] {
    state = state * 1664525u + 1013904223u;
    // Drops the lowest bits, which repeat after very few steps in a generator of this kind.
    return state >> 8;
  };
  for (const Part& part : parts) {
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.layer = part.layer;
    s.mode = part.mode;
    s.channels = part.mode == OSTREL_MODE_MONO ? 1 : 2;
    s.bitrate_kbps = part.kbps;
    s.crc = part.crc;
    ostrel_encoder* e = nullptr;
    EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
    const std::size_t samples = static_cast<std::size_t>(ostrel_samples_per_frame(e) * part.frames);
    std::vector<int16_t> pcm(samples * static_cast<std::size_t>(s.channels));
    for (std::size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<int16_t>(static_cast<int>((i * 29) % 30000) - 15000 +
                                    static_cast<int>(random() % 2000));
    Bytes out(ostrel_encode_bound(e, samples));
    std::size_t n = 0;
    EXPECT_EQ(ostrel_encode(e, pcm.data(), samples, out.data(), out.size(), &n), OSTREL_OK);
    // Takes what ostrel_encode wrote and doesn't finish the encoder, so no closing byte follows
    // the part.
    stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    ostrel_encoder_destroy(e);
    // The junk follows each part, so the decoder has to find sync again before the next one
    // begins.
    for (int junk = 0; junk < 37; ++junk) stream.push_back(static_cast<uint8_t>(random()));
  }
  for (int i = 0; i < 60; ++i) stream[random() % stream.size()] = static_cast<uint8_t>(random());
  // The last 37 bytes are junk, so the cut takes 263 bytes off the last part and leaves its final
  // frame incomplete.
  stream.erase(stream.end() - 300, stream.end());  // cut short
  return stream;
}

}  // namespace

TEST(ParallelDecoder, DamagedMixedStreamAtEveryCut) {
  const Bytes stream = mixed_damaged_stream();
  for (int half = 0; half <= 1; ++half) {
    const std::vector<Frame> expected = library_decode(stream, half, 1, stream.size());
    // Guards the test itself: if the damage left few frames, or no CRC failure, the comparisons
    // below would pass without showing much.
    ASSERT_GT(expected.size(), 100u);
    const bool failures = std::any_of(expected.begin(), expected.end(),
                                      [](const Frame& f) { return f.info.crc_failed; });
    EXPECT_TRUE(failures);
    for (int threads : {2, 3, 8})
      for (int steps : {1, 13, 36, 50, 111}) {
        SCOPED_TRACE(testing::Message()
                     << "half " << half << " threads " << threads << " steps " << steps);
        // Pieces of 999 bytes end inside frames, so the engine also has to carry part of a frame
        // over to the next feed.
        expect_same_frames(chunked_decode(stream, half, threads, steps, 999), expected);
      }
  }
}

// Checks that false syncs are handled alike: a header found by chance in one run must be accepted
// or rejected just as the single decoder does it.
TEST(ParallelDecoder, JunkAndNoiseGiveTheSameFrames) {
  Bytes noise(200000);
  uint32_t state = 3;
  for (std::size_t i = 0; i < noise.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte of the state, the best mixed one.
    noise[i] = static_cast<uint8_t>(state >> 24);
    // Plausible headers now and then, so that frames are parsed out of noise.
    if (i % 397 == 0) noise[i] = 0xFF;
  }
  for (int threads : {2, 8})
    for (int steps : {1, 40}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << " steps " << steps);
      expect_same_frames(chunked_decode(noise, 0, threads, steps, 4096),
                         library_decode(noise, 0, 1, noise.size()));
    }
}

TEST(ParallelDecoder, CompliancStreamsAndSharedVectors) {
  std::vector<std::string> paths =
      files_in(testing_support::shared_path("compliance/streams"), {".mp1", ".mp2"});
  for (const char* dir : {"vectors", "vectors/lsf"})
    for (const std::string& p : files_in(testing_support::shared_path(dir), {".mp2", ".mpa"}))
      paths.push_back(p);
  // Where the shared data is required, its absence is a failure; elsewhere the test is skipped, so
  // that it doesn't count as passed.
  if (paths.empty()) {
    if (testing_support::shared_data_required()) FAIL() << "shared streams missing";
    GTEST_SKIP() << "shared streams absent";
  }
  for (const std::string& path : paths) {
    const Bytes stream = read_bytes(path);
    for (int half = 0; half <= 1; ++half) {
      SCOPED_TRACE(path + (half ? " half" : ""));
      const std::vector<Frame> expected = library_decode(stream, half, 1, stream.size());
      // Both ways in are held against the same reference: the engine with short runs, then the
      // public setting with its own run length and small pieces.
      expect_same_frames(chunked_decode(stream, half, 3, 40, 5000), expected);
      expect_same_frames(library_decode(stream, half, 2, 777), expected);
    }
  }
}

TEST(ParallelDecoder, LibraryThreadsSetting) {
  const Bytes stream = mixed_damaged_stream();
  const std::vector<Frame> expected = library_decode(stream, 0, 1, stream.size());
  // 0 is a valid setting as well and must give the same frames as 1.
  for (int threads : {2, 0}) expect_same_frames(library_decode(stream, 0, threads, 1500), expected);
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  EXPECT_EQ(s.threads, 1);
  ostrel_decoder* d = nullptr;
  // Both 65 and -1 lie outside the accepted range. Creation fails, so there is no decoder to
  // destroy.
  s.threads = 65;
  EXPECT_EQ(ostrel_decoder_create_with(&s, &d), OSTREL_ERROR_INVALID_ARGUMENT);
  s.threads = -1;
  EXPECT_EQ(ostrel_decoder_create_with(&s, &d), OSTREL_ERROR_INVALID_ARGUMENT);
}
