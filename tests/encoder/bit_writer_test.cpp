#include "encoder/bit_writer.h"

#include <gtest/gtest.h>

#include "encoder/output_file.h"
#include "format/fatal.h"
#include "test_support.h"

using namespace encoder;
using testing_support::read_file;
using testing_support::temp_dir;

namespace {

std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

TEST(BitWriter, EmptyStreamIsOneZeroByte) {
  const std::string path = temp_dir() + "/empty.mp2";
  BitWriter w;
  open_bit_writer(w, std::fopen(path.c_str(), "wb"), path, WRITER_BUFFER_SIZE);
  close_bit_writer(w);
  EXPECT_EQ(read_file(path), bytes_of({0}));
}

TEST(BitWriter, FieldsStraddleBytesMostSignificantFirst) {
  const std::string path = temp_dir() + "/bits.mp2";
  BitWriter w;
  open_bit_writer(w, std::fopen(path.c_str(), "wb"), path, WRITER_BUFFER_SIZE);
  write_bits(w, 0xFFF, 12);
  for (int b : {1, 1, 0, 1}) write_bit(w, b);
  EXPECT_EQ(bits_written(w), 16u);
  write_bits(w, 0x5, 5);          // 00101, leaves 3 bits free
  write_bits(w, 0xFFFFA5C3, 16);  // only the low 16 bits: 1010 0101 1100 0011 -> 3 + 8 + 5
  close_bit_writer(w);
  // 00101 101 | 00101110 | 00011 000
  EXPECT_EQ(read_file(path), bytes_of({0xFF, 0xFD, 0x2D, 0x2E, 0x18}));
}

TEST(BitWriter, HeaderBytes) {
  const std::string path = temp_dir() + "/header.mp2";
  format::FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 10;
  h.sampling_frequency = 0;
  format::CodingParams p;
  p.frame_header = &h;
  BitWriter w;
  open_bit_writer(w, std::fopen(path.c_str(), "wb"), path, WRITER_BUFFER_SIZE);
  write_frame_header(p, w);
  h.layer = 1;
  h.has_crc = 1;
  h.padding_bit = 1;
  h.mode = 3;
  h.mode_extension = 2;
  h.copyright = 1;
  h.emphasis = 3;
  write_frame_header(p, w);
  write_crc_word(0xBEEF, w);
  close_bit_writer(w);
  EXPECT_EQ(read_file(path),
            bytes_of({0xFF, 0xFD, 0xA0, 0x00, 0xFF, 0xFE, 0xA2, 0xEB, 0xBE, 0xEF, 0}));
}

TEST(BitWriter, FirstFlushKeepsFourBytesInOrder) {
  const std::string path = temp_dir() + "/flush.mp2";
  BitWriter w;
  open_bit_writer(w, std::fopen(path.c_str(), "wb"), path, WRITER_BUFFER_SIZE);
  const int total = 3 * WRITER_BUFFER_SIZE + 17;
  for (int i = 0; i < total; ++i) write_bits(w, i & 0xFF, 8);
  EXPECT_EQ(bits_written(w), static_cast<uint32_t>(total) * 8);
  close_bit_writer(w);
  const std::string data = read_file(path);
  ASSERT_EQ(data.size(), static_cast<size_t>(total) + 1);
  for (int i = 0; i < total; ++i) ASSERT_EQ(static_cast<uint8_t>(data[i]), i & 0xFF) << i;
  EXPECT_EQ(data.back(), 0);
}

TEST(BitWriter, WriteFailureIsFatal) {
  BitWriter w;
  open_bit_writer(w, std::fopen("/dev/full", "wb"), "/dev/full", WRITER_BUFFER_SIZE);
  testing::internal::CaptureStdout();
  bool ended = false;
  try {
    for (int i = 0; i < 2 * WRITER_BUFFER_SIZE; ++i) write_bits(w, 0xAB, 8);
    close_bit_writer(w);
  } catch (const format::ProcessExit& e) {
    ended = e.status == 1;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not write '/dev/full'...\n");
}
