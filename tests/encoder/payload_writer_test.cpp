/*
 * Compares the bits of a frame's payload with strings put together by hand. A test fills the
 * allocation, scale factor and sample arrays, then calls the writers of one layer in stream order
 * on a single BitWriter: allocation, scale factors, samples. The writers share the allocation,
 * which decides what the later two put out, and the params, whose bound and sblimit set where
 * channels start to share fields and where the subbands end. Entries that must not be written get
 * non-zero values in several tests, so that a stray field would show.
 */
#include "encoder/payload_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "stream_io.h"
#include "test_support.h"

using namespace encoder;

namespace {

// params points at the header of the same object, so a copied Setting would still refer to the
// header of the one it was copied from.
struct Setting {
  format::FrameHeader header;
  format::CodingParams params;

  Setting(int layer, int mode, int bitrate_index, int sampling_frequency) {
    header.layer = layer;
    header.mode = mode;
    header.bitrate_index = bitrate_index;
    header.sampling_frequency = sampling_frequency;
    params.frame_header = &header;
    // This has to come last, after the header is filled in and linked, since the parameters are
    // derived from it.
    format::derive_frame_params(params);
  }
};

// Most significant bit first, as in the stream: bits(5, 6) gives "000101".
std::string bits(uint32_t value, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s.push_back((value >> i) & 1 ? '1' : '0');
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Runs `write` on a fresh writer and returns the first `total` bits it wrote as '0'/'1'.
template <typename Write>
std::string written_bits(Write write, uint32_t& total) {
  std::string bytes;
  BitWriter writer;
  stream_io::start_string_writer(writer, bytes);
  write(writer);
  // The count is taken before the close and later cuts off what fills up the last byte. The 212
  // bits of the mono frame below end in the middle of byte 27, so its last 4 bits are dropped.
  total = bits_written(writer);
  close_bit_writer(writer);
  std::string out;
  for (unsigned char c : bytes) out += bits(c, 8);
  return out.substr(0, total);
}

}  // namespace

TEST(PayloadWriter, Layer1MonoFrame) {
  Setting s(1, format::MODE_SINGLE, 4, 0);
  Allocation allocation = {};
  allocation[0][0] = 1;
  allocation[0][2] = 3;
  SfIndex sf_index = {};
  sf_index[0][0][0] = 5;
  sf_index[0][0][1] = 9;  // no allocation: not written
  sf_index[0][0][2] = 62;
  static Quantized quantized = {};
  for (int t = 0; t < 12; ++t) {
    quantized[0][0][t][0] = t % 4;
    // Subband 1 has no allocation, so these ones must not reach the stream.
    quantized[0][0][t][1] = 1;
    quantized[0][0][t][2] = t;
  }
  uint32_t total = 0;
  const std::string got = written_bits(
      [&](BitWriter& w) {
        write_allocation_l1(allocation, s.params, w);
        write_scale_factors_l1(sf_index, allocation, s.params, w);
        write_samples_l1(quantized, allocation, s.params, w);
      },
      total);
  // clang-format off
  std::string expected = "0001" "0000" "0011" + repeat("0000", 29) + "000101" "111110";
  // clang-format on
  for (int t = 0; t < 12; ++t) expected += bits(t % 4, 2) + bits(t, 4);
  EXPECT_EQ(got, expected);
  // 32 allocation fields of 4 bits, two scale factors of 6 bits, then 12 rounds of one 2-bit and
  // one 4-bit code: 212 bits.
  EXPECT_EQ(total, 128u + 12 + 12 * 6);
}

TEST(PayloadWriter, Layer1JointRegionSharesAllocationAndSamples) {
  Setting s(1, format::MODE_JOINT, 6, 0);
  // Set after the parameters were derived, to replace the derived bound. Subbands 0 to 3 then send
  // an allocation field per channel (8 fields), while subbands 4 to 31 send one for both.
  s.params.bound = 4;
  Allocation allocation = {};
  // Both channels hold the same value because one shared field stands for them. Each still sends
  // its own scale factor, hence the two 6-bit fields 1 and 2 in the expected string.
  allocation[0][31] = allocation[1][31] = 2;
  SfIndex sf_index = {};
  sf_index[0][0][31] = 1;
  sf_index[1][0][31] = 2;
  static Quantized quantized = {};
  for (int t = 0; t < 12; ++t) {
    quantized[0][0][t][31] = 5;
    quantized[1][0][t][31] = 2;  // never written: the mid code lives in channel 0
  }
  uint32_t total = 0;
  const std::string got = written_bits(
      [&](BitWriter& w) {
        write_allocation_l1(allocation, s.params, w);
        write_scale_factors_l1(sf_index, allocation, s.params, w);
        write_samples_l1(quantized, allocation, s.params, w);
      },
      total);
  // clang-format off
  const std::string expected =
      repeat("0000", 8 + 27) + "0010" + "000001" "000010" + repeat("101", 12);
  // clang-format on
  EXPECT_EQ(got, expected);
}

TEST(PayloadWriter, Layer2JointFrameWithGroupedCodes) {
  Setting s(2, format::MODE_JOINT, 4, 1);  // 64 kbps at 48 kHz: table 2, sblimit 8
  // The expected string spells out exactly eight subbands, so another sblimit would make the
  // comparison below meaningless.
  ASSERT_EQ(s.params.sblimit, 8);
  s.params.bound = 4;
  Allocation allocation = {};
  allocation[0][0] = 1;                     // 3 levels, grouped in 5 bits
  allocation[0][5] = allocation[1][5] = 4;  // 15 levels, three 4-bit codes
  // A scfsi value selects which of the three scale factors are sent. In the expected string, 0
  // sends all three, while 1 and 3 both send the first and the last.
  Scfsi scfsi = {};
  scfsi[0][0] = 1;
  scfsi[0][5] = 3;
  scfsi[1][5] = 0;
  scfsi[1][0] = 2;  // no allocation: not written
  SfIndex sf_index = {};
  for (int p = 0; p < 3; ++p) {
    // The values differ by part, so the expected bits show which parts were sent: 10 and 12 for
    // scfsi 1, without 11.
    sf_index[0][p][0] = 10 + p;
    sf_index[0][p][5] = 20 + p;
    sf_index[1][p][5] = 30 + p;
  }
  static Quantized quantized = {};
  for (int p = 0; p < 3; ++p)
    for (int t = 0; t < 12; ++t) {
      quantized[0][p][t][0] = 2 - t % 3;  // each granule 2, 1, 0
      // Counts on through the 36 samples of the frame and stays within the 15 levels 0 to 14, so
      // samples written out of order would show.
      quantized[0][p][t][5] = (p * 12 + t) % 15;
    }
  uint32_t total = 0;
  const std::string got = written_bits(
      [&](BitWriter& w) {
        write_allocation_l2(allocation, s.params, w);
        write_scale_factors_l2(allocation, scfsi, sf_index, s.params, w);
        write_samples_l2(quantized, allocation, s.params, w);
      },
      total);
  // clang-format off
  std::string expected = "0001" "0000" "0000" "0000" "000" "000" "000" "000"  // sb 0..3
                         "000" "100" "000" "000"                               // sb 4..7 shared
                         "01" "11" "00"                                        // scfsi
                         + bits(10, 6) + bits(12, 6)                           // sb 0, scfsi 1
                         + bits(20, 6) + bits(22, 6)                           // sb 5 ch 0, scfsi 3
                         + bits(30, 6) + bits(31, 6) + bits(32, 6);            // sb 5 ch 1
  // clang-format on
  for (int p = 0; p < 3; ++p)
    for (int g = 0; g < 4; ++g) {
      expected += "00101";  // 2 + 3 x 1 + 9 x 0
      // Subband 5 lies above the bound of 4, so its three codes appear once per granule, taken
      // from channel 0.
      for (int t = 3 * g; t < 3 * g + 3; ++t) expected += bits((p * 12 + t) % 15, 4);
    }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(total, expected.size());
}

TEST(PayloadWriter, NoAllocationWritesOnlyZeroFields) {
  Setting s(2, format::MODE_STEREO, 10, 0);  // table 1, sblimit 30
  Allocation allocation = {};
  Scfsi scfsi = {};
  SfIndex sf_index = {};
  static Quantized quantized = {};
  uint32_t total = 0;
  const std::string got = written_bits(
      [&](BitWriter& w) {
        write_allocation_l2(allocation, s.params, w);
        write_scale_factors_l2(allocation, scfsi, sf_index, s.params, w);
        write_samples_l2(quantized, allocation, s.params, w);
      },
      total);
  // Per channel, the 30 subbands have allocation fields of 4, 4, 3 and 2 bits, 94 bits in total,
  // or 188 for two channels. With nothing allocated, scfsi, scale factors and samples add no bits.
  EXPECT_EQ(total, 2u * (3 * 4 + 8 * 4 + 12 * 3 + 7 * 2));
  EXPECT_EQ(got, std::string(total, '0'));
}
