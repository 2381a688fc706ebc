/*
 * Checks how bit fields are packed into bytes by sending the writer's output to a string and
 * comparing the bytes. The writer is attached to the string before the first write, and a partly
 * filled byte reaches the string only on close, padded with zero bits. Closing on a byte boundary
 * still adds one zero byte, which is why several expected outputs end in 0.
 */
#include "encoder/bit_writer.h"

#include <gtest/gtest.h>

#include "stream_io.h"

using namespace encoder;

namespace {

std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace

TEST(BitWriter, EmptyStreamIsOneZeroByte) {
  std::string out;
  BitWriter w;
  stream_io::start_string_writer(w, out);
  close_bit_writer(w);
  EXPECT_EQ(out, bytes_of({0}));
}

TEST(BitWriter, FieldsStraddleBytesMostSignificantFirst) {
  std::string out;
  BitWriter w;
  stream_io::start_string_writer(w, out);
  // Twelve ones followed by 1101 fill exactly two bytes, 0xFF 0xFD, so the next field starts on a
  // byte boundary.
  write_bits(w, 0xFFF, 12);
  for (int b : {1, 1, 0, 1}) write_bit(w, b);
  EXPECT_EQ(bits_written(w), 16u);
  write_bits(w, 0x5, 5);          // 00101, leaves 3 bits free
  write_bits(w, 0xFFFFA5C3, 16);  // only the low 16 bits: 1010 0101 1100 0011 -> 3 + 8 + 5
  close_bit_writer(w);
  // 00101 101 | 00101110 | 00011 000
  EXPECT_EQ(out, bytes_of({0xFF, 0xFD, 0x2D, 0x2E, 0x18}));
}

TEST(BitWriter, HeaderBytes) {
  std::string out;
  format::FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 10;
  h.sampling_frequency = 0;
  format::CodingParams p;
  p.frame_header = &h;
  BitWriter w;
  stream_io::start_string_writer(w, out);
  write_frame_header(p, w);
  // p keeps pointing at h, so the second header shows these changes. Layer 1 with CRC turns the
  // second byte from 0xFD into 0xFE, and padding turns 0xA0 into 0xA2.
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
  EXPECT_EQ(out, bytes_of({0xFF, 0xFD, 0xA0, 0x00, 0xFF, 0xFE, 0xA2, 0xEB, 0xBE, 0xEF, 0}));
}

TEST(BitWriter, FirstFlushKeepsFourBytesInOrder) {
  std::string out;
  BitWriter w;
  stream_io::start_string_writer(w, out);
  // Three full buffers and 17 bytes more make the writer empty its buffer repeatedly and close
  // with it partly filled.
  const int total = 3 * WRITER_BUFFER_SIZE + 17;
  for (int i = 0; i < total; ++i) write_bits(w, i & 0xFF, 8);
  EXPECT_EQ(bits_written(w), static_cast<uint32_t>(total) * 8);
  close_bit_writer(w);
  const std::string data = out;
  ASSERT_EQ(data.size(), static_cast<size_t>(total) + 1);
  for (int i = 0; i < total; ++i) ASSERT_EQ(static_cast<uint8_t>(data[i]), i & 0xFF) << i;
  EXPECT_EQ(data.back(), 0);
}

// What has been finished leaves at once; the byte being filled stays and goes on filling.
TEST(BitWriter, DrainHandsOverFinishedBytesOnly) {
  std::string out;
  BitWriter w;
  stream_io::start_string_writer(w, out);
  write_bits(w, 0xABC, 12);
  drain_bit_writer(w);
  EXPECT_EQ(out, bytes_of({0xAB}));
  write_bits(w, 0x5, 4);
  drain_bit_writer(w);
  // Nothing was finished since the last drain, so this one must not repeat any bytes.
  drain_bit_writer(w);
  EXPECT_EQ(out, bytes_of({0xAB, 0xC5}));
  write_bits(w, 1, 1);
  close_bit_writer(w);
  EXPECT_EQ(out, bytes_of({0xAB, 0xC5, 0x80}));
  EXPECT_EQ(bits_written(w), 17u);
}
