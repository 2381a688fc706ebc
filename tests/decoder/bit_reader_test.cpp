#include "decoder/bit_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference/find_sync.h"
#include "stream_io.h"

using namespace decoder;

namespace {

// A reader over its own copy of `bytes`.
struct ReaderFixture {
  std::string bytes;
  BitReader reader;
  explicit ReaderFixture(const std::string& data) : bytes(data) {
    stream_io::start_string_reader(reader, bytes);
  }
};

// Bit `i` of `bytes`, most significant first; 0 past the end.
uint32_t reference_bit(const std::string& bytes, uint64_t i) {
  if (i / 8 >= bytes.size()) return 0;
  return (static_cast<uint8_t>(bytes[i / 8]) >> (7 - i % 8)) & 1;
}

}  // namespace

TEST(BitReader, MatchesBitByBitReference) {
  std::mt19937 rng(7);
  std::string bytes(1001, '\0');  // odd length: the last byte must be delivered too
  for (char& c : bytes) c = static_cast<char>(rng());
  ReaderFixture f(bytes);
  uint64_t pos = 0;
  while (pos < bytes.size() * 8) {
    const int n = static_cast<int>(rng() % 17);
    uint32_t expected = 0;
    for (int b = 0; b < n; ++b) expected = (expected << 1) | reference_bit(bytes, pos + b);
    const bool needs_past_end = pos + n > bytes.size() * 8;
    ASSERT_EQ(read_bits(f.reader, n), expected) << "bit " << pos;
    ASSERT_EQ(f.reader.at_end, needs_past_end) << "bit " << pos;
    pos += n;
  }
}

TEST(BitReader, EndOfDataIsRaisedOnlyWhenNeededAndSticks) {
  ReaderFixture f("\xAB\xCD\xEF");
  EXPECT_EQ(read_bits(f.reader, 16), 0xABCDu);
  EXPECT_EQ(read_bits(f.reader, 8), 0xEFu);  // the odd last byte is data
  EXPECT_FALSE(f.reader.at_end);
  EXPECT_EQ(read_bits(f.reader, 0), 0u);
  EXPECT_FALSE(f.reader.at_end);
  EXPECT_EQ(read_bits(f.reader, 1), 0u);
  EXPECT_TRUE(f.reader.at_end);
  for (int n = 0; n <= 16; ++n) EXPECT_EQ(read_bits(f.reader, n), 0u);
  EXPECT_EQ(reference::find_sync(f.reader), 0);
  EXPECT_TRUE(f.reader.at_end);
}

TEST(BitReader, ReadStraddlingTheEndKeepsTheRealBits) {
  ReaderFixture f("\xFF");
  EXPECT_EQ(read_bits(f.reader, 4), 0xFu);
  EXPECT_EQ(read_bits(f.reader, 8), 0xF0u);
  EXPECT_TRUE(f.reader.at_end);
  EXPECT_EQ(read_bits(f.reader, 16), 0u);
}

TEST(FindSync, Cases) {
  struct Case {
    const char* name;
    std::string bytes;
    int skip_bits;  // read before the search
    int found;
    uint32_t next_bits;  // the 8 bits after the syncword when found
  } cases[] = {
      {"empty file", "", 0, 0, 0},
      {"no syncword", std::string("\x00\x12\xFE\xFF\x0F", 5), 0, 0, 0},
      {"at the start", "\xFF\xFA\xBC", 0, 1, 0xAB},
      {"ff ff starts at the first byte", "\xFF\xFF\x00", 0, 1, 0xF0},
      {"junk skipped byte by byte", std::string("\x01\x02\xFF\xF3\xC0", 5), 0, 1, 0x3C},
      {"mid-byte run is not a sync", std::string("\x0F\xFF\x00\x00", 4), 0, 0, 0},
      {"mid-byte run, then an aligned one", std::string("\x0F\xFF\x00\xFF\xF5\x50", 6), 0, 1, 0x55},
      {"realigns after a partial read", "\xFF\xFF\xF1\x20", 3, 1, 0x12},
      {"ends right after the syncword", "\xFF\xF7", 0, 1, 0x70},
      {"ends inside the syncword", "\x00\xFF", 0, 0, 0},
  };
  for (const Case& c : cases) {
    ReaderFixture f(c.bytes);
    read_bits(f.reader, c.skip_bits);
    EXPECT_EQ(reference::find_sync(f.reader), c.found) << c.name;
    if (c.found) {
      EXPECT_FALSE(f.reader.at_end) << c.name;
      EXPECT_EQ(read_bits(f.reader, 8), c.next_bits) << c.name;
    } else {
      EXPECT_TRUE(f.reader.at_end) << c.name;
    }
  }
}

TEST(FindSync, AlignmentUsesTheFullWidthOfTheBitCounter) {
  // A stream of more than 2^31 bits: the counter must keep counting, and its remainder modulo 8
  // decides the alignment.
  ReaderFixture f("\xAF\xFF\xFF\x50");
  read_bits(f.reader, 4);
  const uint64_t far = (uint64_t{1} << 40) + 4;
  f.reader.bits_read = far;
  EXPECT_EQ(reference::find_sync(f.reader), 1);  // skips the mid-byte run at bit 4, finds byte 1
  EXPECT_EQ(f.reader.bits_read, far + 4 + 12);
  EXPECT_EQ(read_bits(f.reader, 8), 0xF5u);
}
