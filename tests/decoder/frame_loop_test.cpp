// The frame loop run in-process through the decoder's entry: compliance streams, CRC failures,
// frames of other layers, truncated and arbitrary input.
#include "programs/palvo/frame_loop.h"

#include <gtest/gtest.h>

#include <random>

#include "decode_in_process.h"
#include "decoder/frame_parser.h"
#include "format/crc.h"
#include "frame_fields.h"
#include "programs/common/fatal.h"
#include "programs/palvo/output_file.h"
#include "programs/palvo/palvo.h"
#include "reference/find_sync.h"
#include "reference/granule_steps_l2.h"
#include "stream_io.h"
#include "test_support.h"

using namespace decoder;
using namespace programs::palvo;
using namespace frame_fields;
using namespace testing_support;
using decode_in_process::Decoded;

namespace {

// Decodes `stream` to raw (or, with -w among the options, WAVE) output.
Decoded decode(const std::string& stream, const std::vector<std::string>& options = {}) {
  return decode_in_process::decode(temp_dir(), stream, options);
}

// A protected frame with random allocations (small enough for the fields to fit the frame's
// length), scale factors and codes.
FrameContent random_frame(std::mt19937& rng, int layer, int mode) {
  FrameContent f;
  f.header.layer = layer;
  f.header.has_crc = 1;
  f.header.mode = mode;
  // Only joint stereo uses this value, which puts the intensity bound at subband 8.
  f.header.mode_extension = 1;
  // The highest bit rate leaves the most room for the random fields: at 48 kHz a Layer II frame is
  // 384 kbps and 1152 bytes long.
  f.header.bitrate_index = 14;
  f.header.sampling_frequency = 1;
  fill_random(f, rng, 20, 30, 1);
  limit_allocation(f, 2);
  return f;
}

// The frames share one bit string and so follow each other without a gap.
std::string frames(const std::vector<FrameContent>& list) {
  BitString s;
  for (const FrameContent& f : list) put_frame(s, f);
  return s.bytes;
}

}  // namespace

TEST(FrameLoop, CrcFailureGivesOneFrameOfSilenceAndKeepsTheHistory) {
  std::mt19937 rng(5);
  for (int layer : {1, 2})
    for (const char* rate : {"-r", "-h"}) {
      // Modes 0, 1 and 2 all have two channels, so the three frames give equal amounts of PCM and
      // can be compared by multiples of one frame's size.
      const FrameContent f0 = random_frame(rng, layer, 0);
      FrameContent f1 = random_frame(rng, layer, 1);
      const FrameContent f2 = random_frame(rng, layer, 2);
      f1.corrupt_crc = true;
      // `a` holds the damaged frame, `b` the same stream without it, and `c` the first frame
      // alone, which supplies the size of one frame's output.
      const Decoded a = decode(frames({f0, f1, f2}), {rate});
      const Decoded b = decode(frames({f0, f2}), {rate});
      const Decoded c = decode(frames({f0}), {rate});
      EXPECT_EQ(a.status, 0);
      EXPECT_EQ(a.frames, 3u);
      EXPECT_EQ(a.crc_failures, 1u);
      EXPECT_EQ(b.crc_failures, 0u);
      // Samples are counted per channel, and half rate halves them: 1152 becomes 576 and 384
      // becomes 192.
      const uint64_t per_frame = (layer == 1 ? 384 : 1152) / (rate[1] == 'h' ? 2 : 1);
      EXPECT_EQ(c.samples, per_frame);
      EXPECT_EQ(a.samples, 3 * per_frame);
      EXPECT_NE(b.pcm, std::string(b.pcm.size(), '\0'));  // the comparison below means something
      // f2 decodes as if the bad frame had not been there, after one frame of zeros.
      const std::size_t one = c.pcm.size();
      ASSERT_EQ(a.pcm.size(), 3 * one);
      EXPECT_EQ(a.pcm.substr(0, one), b.pcm.substr(0, one));
      // Exact zeros, so the filter's ringing from f0 must not leak into the silent frame.
      EXPECT_EQ(a.pcm.substr(one, one), std::string(one, '\0'));
      // This holds only if the bad frame left the synthesis history as f0 had set it; clearing it
      // or running zeros through it would change the start of f2.
      EXPECT_EQ(a.pcm.substr(2 * one), b.pcm.substr(one));
      EXPECT_EQ(a.out.find("clipped"), std::string::npos);
    }
}

TEST(FrameLoop, FramesOfOtherLayersAreCountedOnly) {
  std::mt19937 rng(9);
  const FrameContent audio = random_frame(rng, 2, 0);
  const Decoded alone = decode(frames({audio}));
  // Two Layer III frames (the first confirmed by the second) ahead of the audio: counted, their
  // payload (with twelve 1 bits at a byte boundary) skipped as a whole.
  BitString s;
  for (int k = 0; k < 2; ++k) {
    const std::size_t start = s.bytes.size();
    format::FrameHeader h;
    h.layer = 3;
    h.has_crc = 1;
    h.mode = 1;
    h.bitrate_index = 9;  // 128 kbps at 48 kHz: 384 bytes
    h.sampling_frequency = 1;
    put_header(s, h);
    s.put(0x1234, 16);
    // These bits land at byte 6, after the header and CRC word. A search that went on from there
    // byte by byte would take them for a syncword, so the frame has to be skipped by its length.
    s.put(0xFFF00000u, 32);
    while (s.bytes.size() - start < 384) s.put(0, 8);
  }
  const Decoded d = decode(s.bytes + frames({audio}));
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.frames, 3u);
  EXPECT_EQ(d.crc_failures, 0u);
  EXPECT_EQ(d.samples, alone.samples);
  // The skipped frames must add neither samples nor silence to the output.
  EXPECT_EQ(d.pcm, alone.pcm);
  EXPECT_NE(d.out.find("  music specs: layerIII, joint-stereo, 128kbps, 48000kHz\n"),
            std::string::npos)
      << d.out;
  EXPECT_EQ(d.out.find("skipped"), std::string::npos) << d.out;
}

TEST(FrameLoop, StreamEndsInsideOrExactlyAfterAFrame) {
  std::mt19937 rng(13);
  for (int layer : {1, 2}) {
    const std::string whole = frames({random_frame(rng, layer, 0), random_frame(rng, layer, 3)});
    const Decoded full = decode(whole);
    // The last frame is decoded whole when the file ends right after it, odd length or not.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}}) {
      const Decoded d = decode(whole.substr(0, whole.size() - cut) + std::string(cut, '\0'));
      EXPECT_EQ(d.frames, 2u);
      EXPECT_EQ(d.pcm, full.pcm);
    }
    // Five zero bytes contain no syncword, so they can't start a third frame.
    const Decoded padded = decode(whole + std::string(5, '\0'));
    EXPECT_EQ(padded.pcm, full.pcm);
    // Cut inside the second frame: still counted, written and the run ends normally.
    const Decoded cut = decode(whole.substr(0, whole.size() - 40));
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.frames, 2u);
    // Bits missing past the end read as zeros, so the cut frame still yields its full number of
    // samples. Only sizes are compared, as the sample values may differ.
    EXPECT_EQ(cut.samples, full.samples);
    EXPECT_EQ(cut.pcm.size(), full.pcm.size());
  }
}

TEST(FrameLoop, ArbitraryBytesNeverMisbehave) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 300; ++trial) {
    std::string bytes(rng() % 4000, '\0');
    // About a third of the bytes are 0xFF, so a byte-aligned run of twelve 1 bits starts at
    // roughly one position in eight. Uniform bytes would give one in 4096 and seldom get past the
    // sync search.
    for (char& c : bytes) c = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng());
    const Decoded d = decode(bytes, {trial % 2 ? "-h" : "-w"});
    // Status 1 only for an input without a Layer I or II frame.
    ASSERT_TRUE(d.status == 0 || (d.status == 1 && d.samples == 0)) << trial;
    if (d.frames == 0) {
      EXPECT_EQ(d.status, 1) << trial;
    }
    // The extra 1 allows for a last frame cut short by the end of the data: 100 bytes may hold at
    // most 5.
    EXPECT_LE(d.frames, bytes.size() / 24 + 1);  // the shortest frame has 24 bytes
  }
}

TEST(FrameLoop, CorruptedRealStreamsNeverMisbehave) {
  // Valid headers with damaged side information reach every table lookup of the decoder.
  REQUIRE_SHARED(shared_path("compliance/streams"));
  std::mt19937 rng(19);
  for (const char* name : {"fl1.mp1", "fl5.mp1", "fl13.mp2", "fl16.mp2"}) {
    const std::string original = read_file(shared_path(std::string("compliance/streams/") + name));
    for (int trial = 0; trial < 20; ++trial) {
      std::string bytes = original;
      // Each hit flips one bit, and a byte can be hit more than once. Fifty flips leave enough
      // headers intact for the run to find frames and end with status 0.
      for (int k = 0; k < 50; ++k) bytes[rng() % bytes.size()] ^= static_cast<char>(1 << rng() % 8);
      const Decoded d = decode(bytes, {trial % 2 ? "-h" : "-w"});
      ASSERT_EQ(d.status, 0) << name << " " << trial;
      EXPECT_GT(d.frames, 0u);
    }
  }
}

TEST(OutputFile, FailedWriteOrCloseIsReportedWithStatus1) {
  // On Linux every write to this device fails for lack of space, although opening it succeeds.
  std::FILE* file = std::fopen("/dev/full", "wb");
  ASSERT_NE(file, nullptr);
  // The text is short enough to stay in the stdio buffer, so the failure only shows when closing
  // flushes it.
  std::fputs("data that cannot be stored", file);
  ::testing::internal::CaptureStdout();
  int status = 0;
  try {
    close_output(file, "/dev/full");
  } catch (const programs::ProcessExit& e) {
    status = e.status;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not write '/dev/full'...\n");
  EXPECT_EQ(status, 1);
  // The pointer is cleared on the failing path too, so the file can't be closed a second time.
  EXPECT_EQ(file, nullptr);
}

namespace {

// `modes` sums to `frames`, and `joint` sums to modes[1]. Keep both true when adding a row.
struct ComplianceStream {
  const char* name;
  int layer, rate_hz, kbps;
  int modes[4];  // frames in stereo, joint, dual, single
  int joint[4];  // joint frames by mode_extension
  bool crc;
  int padded, frames;
};

constexpr ComplianceStream COMPLIANCE[] = {
    {"fl1.mp1", 1, 32000, 384, {10, 39, 0, 0}, {10, 10, 10, 9}, true, 0, 49},
    {"fl2.mp1", 1, 44100, 384, {10, 39, 0, 0}, {10, 10, 9, 10}, true, 24, 49},
    {"fl3.mp1", 1, 48000, 384, {10, 39, 0, 0}, {10, 9, 10, 10}, true, 0, 49},
    {"fl4.mp1", 1, 32000, 32, {0, 0, 0, 49}, {}, false, 0, 49},
    {"fl5.mp1", 1, 48000, 448, {0, 0, 49, 0}, {}, true, 0, 49},
    {"fl6.mp1", 1, 44100, 384, {49, 0, 0, 0}, {}, true, 24, 49},
    {"fl7.mp1", 1, 44100, 384, {63, 0, 0, 0}, {}, true, 31, 63},
    {"fl8.mp1", 1, 44100, 384, {49, 0, 0, 0}, {}, false, 24, 49},
    {"fl10.mp2", 2, 32000, 192, {10, 39, 0, 0}, {9, 10, 10, 10}, true, 0, 49},
    {"fl11.mp2", 2, 44100, 192, {10, 39, 0, 0}, {9, 10, 10, 10}, true, 46, 49},
    {"fl12.mp2", 2, 48000, 192, {10, 39, 0, 0}, {9, 10, 10, 10}, true, 0, 49},
    {"fl13.mp2", 2, 32000, 32, {0, 0, 0, 49}, {}, false, 0, 49},
    {"fl14.mp2", 2, 48000, 384, {0, 0, 16, 0}, {}, true, 0, 16},
    {"fl15.mp2", 2, 48000, 384, {16, 0, 0, 0}, {}, true, 0, 16},
    {"fl16.mp2", 2, 48000, 256, {63, 0, 0, 0}, {}, true, 0, 63},
};

// Walks a stream with the parser in the frame loop's order and tallies its headers.
struct Tally {
  // `other` goes up once per frame with an unexpected header field, however many differ.
  // `crc_matches` counts protected frames only.
  int frames = 0, padded = 0, protected_frames = 0, crc_matches = 0, other = 0;
  int modes[4] = {}, joint[4] = {};
};

Tally walk(const std::string& path, const ComplianceStream& expected) {
  Tally t;
  const std::string bytes = read_file(path);
  BitReader r;
  stream_io::start_string_reader(r, bytes);
  format::FrameHeader h;
  format::CodingParams p;
  // The parser fills h through this pointer, so the fields checked in the loop are always those of
  // the current frame.
  p.frame_header = &h;
  Allocation allocation = {};
  Scfsi scfsi = {};
  ScaleFactorIndex sf = {};
  SampleCodes codes = {};
  // The search starts where the last sample code ended and so passes over whatever fills the rest
  // of that frame.
  while (reference::find_sync(r)) {
    read_frame_header(r, p);
    ++t.frames;
    t.padded += h.padding_bit;
    ++t.modes[h.mode];
    if (h.mode == 1) ++t.joint[h.mode_extension];
    if (h.layer != expected.layer || format::sample_rate_hz(h) != expected.rate_hz ||
        format::bitrate_kbps(h) != expected.kbps || h.id != 1 || h.emphasis != 0 ||
        h.private_bit != 0 || h.copyright != 0 || h.original != (h.layer == 1 ? 1 : 0))
      ++t.other;
    // The CRC word comes before the fields it protects, so it is read here and kept until they
    // have been parsed.
    const uint32_t word = h.has_crc ? read_crc_word(r) : 0;
    t.protected_frames += h.has_crc;
    uint32_t crc = 0;
    if (h.layer == 1) {
      read_allocation_l1(r, allocation, p);
      read_scale_factors_l1(r, allocation, sf, p);
      crc = format::frame_crc_l1(p, allocation);
      for (int i = 0; i < 12; ++i) read_sample_codes_l1(r, codes, allocation, p);
    } else {
      read_allocation_l2(r, allocation, p);
      read_scale_factors_l2(r, scfsi, allocation, sf, p);
      // Recomputed from the parsed fields and not from raw bits, so a match also shows that
      // allocation and scale factor selection were read correctly.
      crc = format::frame_crc_l2(p, allocation, scfsi);
      for (int i = 0; i < 12; ++i) reference::read_sample_codes_l2(r, codes, allocation, p);
    }
    if (h.has_crc && crc == word) ++t.crc_matches;
    // Set only when a read needed bits past the end, so a last frame that ends exactly with the
    // data doesn't trigger it.
    if (r.at_end) break;
  }
  return t;
}

}  // namespace

TEST(Compliance, EveryFrameFoundParsedAndCrcChecked) {
  REQUIRE_SHARED(shared_path("compliance/streams"));
  for (const ComplianceStream& c : COMPLIANCE) {
    const std::string path = shared_path(std::string("compliance/streams/") + c.name);
    ASSERT_FALSE(path.empty()) << c.name;
    const Tally t = walk(path, c);
    EXPECT_EQ(t.frames, c.frames) << c.name;
    EXPECT_EQ(t.padded, c.padded) << c.name;
    EXPECT_EQ(t.other, 0) << c.name << ": header fields differ from the stream's properties";
    EXPECT_EQ(t.protected_frames, c.crc ? c.frames : 0) << c.name;
    // Compared with the protected frames and not all frames, so a stream without CRC expects zero
    // matches.
    EXPECT_EQ(t.crc_matches, t.protected_frames) << c.name;
    for (int m = 0; m < 4; ++m) {
      EXPECT_EQ(t.modes[m], c.modes[m]) << c.name << " mode " << m;
      EXPECT_EQ(t.joint[m], c.joint[m]) << c.name << " mode_extension " << m;
    }
    // The same stream then goes through the complete decoder, whose own counters and printed
    // totals must agree with the table.
    const Decoded d = decode(read_file(path));
    EXPECT_EQ(d.status, 0) << c.name;
    EXPECT_EQ(d.frames, static_cast<uint64_t>(c.frames)) << c.name;
    EXPECT_EQ(d.crc_failures, 0u) << c.name;
    const int per_frame = c.layer == 1 ? 384 : 1152;
    EXPECT_NE(d.out.find("total frames : " + std::to_string(c.frames) +
                         "\ntotal samples: " + std::to_string(c.frames * per_frame) + "\n"),
              std::string::npos)
        << c.name;
    EXPECT_EQ(d.samples, static_cast<uint64_t>(c.frames * per_frame)) << c.name;
  }
}
