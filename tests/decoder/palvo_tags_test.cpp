// ID3 tags around a stream, through the real executable: whatever they hold, the decode is the
// untagged stream's.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "decoder/id3_tags.h"
#include "frame_fields.h"
#include "test_support.h"

using namespace testing_support;
using namespace frame_fields;

namespace {

// An ID3v2 header for a tag body of `size` bytes (each size byte 7 bits) with `flags`.
std::string id3v2_header(uint32_t size, uint8_t flags = 0) {
  std::string h = "ID3";
  h += '\x04';
  h += '\x00';
  h += static_cast<char>(flags);
  for (int shift = 21; shift >= 0; shift -= 7) h += static_cast<char>((size >> shift) & 0x7F);
  return h;
}

// A tag body that looks like a cover picture: a PNG mark, then bytes full of syncwords.
std::string picture_body(std::size_t size) {
  std::string body = "APIC\x89PNG\r\n\x1a\n";
  std::mt19937 rng(5);
  while (body.size() < size) body += (rng() & 1) ? '\xFF' : static_cast<char>(rng());
  body.resize(size);
  return body;
}

// Three Layer II stereo frames at 48 kHz, 192 kbps, random content.
std::string stream() {
  std::mt19937 rng(11);
  BitString s;
  for (int i = 0; i < 3; ++i) {
    FrameContent f;
    f.header.layer = 2;
    f.header.bitrate_index = 14;
    f.header.sampling_frequency = 1;
    fill_random(f, rng, 20, 20, 0xFF);
    limit_allocation(f, 2);
    put_frame(s, f);
  }
  return s.bytes;
}

}  // namespace

TEST(Id3Tags, HeaderLengths) {
  const struct {
    std::string header;
    uint64_t length;
  } cases[] = {
      {id3v2_header(0), 10},
      {id3v2_header(1000), 1010},
      {id3v2_header(1000, 0x10), 1020},                         // footer
      {id3v2_header(0x0FFFFFFF), 10 + uint64_t{0x0FFFFFFF}},    // the largest size
      {std::string("ID3\x04\x00\x00\x00\x00\x00\x80", 10), 0},  // a size byte above 7 bits
      {std::string("ID2\x04\x00\x00\x00\x00\x00\x00", 10), 0},
      {std::string("\xFF\xFD\x90\x04\x00\x00\x00\x00\x00\x00", 10), 0},  // a frame header
  };
  for (const auto& c : cases)
    EXPECT_EQ(decoder::id3v2_tag_length(reinterpret_cast<const uint8_t*>(c.header.data())),
              c.length)
        << c.length;
}

TEST(Id3Tags, TaggedStreamsDecodeAsTheUntaggedStream) {
  const std::string dir = temp_dir();
  const std::string plain = stream();
  write_file(dir + "/plain.mp2", plain);
  const RunResult reference = run_program(PALVO_PATH, {"plain.mp2", "plain.wav"}, dir);
  ASSERT_EQ(reference.status, 0);
  const std::string decoded = read_file(dir + "/plain.wav");
  const std::string summary = reference.out.substr(reference.out.find("total frames"));
  ASSERT_EQ(summary.rfind("total frames : 3\n", 0), 0u) << summary;

  const std::string v1 = "TAG" + std::string(125, '\xFF');  // padded with 0xFF, not spaces
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"picture", id3v2_header(40000) + picture_body(40000) + plain},
      {"footer",
       id3v2_header(300, 0x10) + picture_body(300) + "3DI" + std::string(7, '\0') + plain},
      {"two tags",
       id3v2_header(50) + picture_body(50) + id3v2_header(70) + picture_body(70) + plain},
      {"v1", plain + v1},
      {"v2 and v1", id3v2_header(2000) + picture_body(2000) + plain + v1},
      // Not a tag: a size byte with its top bit set; the bytes are searched as junk.
      {"bad size", std::string("ID3\x04\x00\x00\x00\x00\x00\x80", 10) + plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir + "/tagged.mp2", c.bytes);
    const RunResult r = run_program(PALVO_PATH, {"tagged.mp2", "tagged.wav"}, dir);
    EXPECT_EQ(r.status, 0);
    // Bytes that only look like a tag are skipped, and said so.
    const std::string skipped =
        std::string(c.name) == "bad size" ? "  10 bytes skipped (no frame)\n" : "";
    EXPECT_TRUE(r.out.ends_with(summary + skipped)) << r.out;
    EXPECT_EQ(read_file(dir + "/tagged.wav"), decoded);
    // From a pipe the last 128 bytes are held back until the end is known.
    const RunResult piped = run_program(
        "/bin/sh", {"-c", std::string("cat tagged.mp2 | ") + PALVO_PATH + " /dev/stdin piped.wav"},
        dir);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(read_file(dir + "/piped.wav"), decoded);
  }
}

TEST(Id3Tags, TagRunningPastTheEndTakesTheWholeInput) {
  const std::string dir = temp_dir();
  write_file(dir + "/cut.mp2", id3v2_header(100000) + stream());
  const RunResult r = run_program(PALVO_PATH, {"cut.mp2", "cut.wav"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with("total frames : 0\ntotal samples: 0\nfinished.\n"
                      "No Layer I or II frame found in 'cut.mp2'...\n"))
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/cut.wav"));
}
