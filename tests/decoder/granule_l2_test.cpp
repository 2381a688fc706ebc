#include "decoder/granule_l2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "decoder/frame_parser.h"
#include "reference/find_sync.h"
#include "reference/granule_steps_l2.h"
#include "stream_io.h"

using namespace decoder;

namespace {

// One Layer II frame's side information read from `bytes`: a syncword, the header fields of
// `h` and then whatever the bytes hold (random: any allocation index, scfsi, scale-factor
// index 63, codes that are invalid triplets).
struct Side {
  BitReader reader;
  format::FrameHeader header;
  format::CodingParams params;
  Allocation allocation = {};
  Scfsi scfsi = {};
  ScaleFactorIndex sf = {};

  explicit Side(const std::string& bytes) {
    stream_io::start_string_reader(reader, bytes);
    params.frame_header = &header;
    EXPECT_EQ(reference::find_sync(reader), 1);
    read_frame_header(reader, params);
    read_allocation_l2(reader, allocation, params);
    read_scale_factors_l2(reader, scfsi, allocation, sf, params);
  }
};

std::string random_frame(std::mt19937& rng, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  // Syncword, MPEG-1 Layer II without CRC, then bitrate, rate, padding, private bit, mode and
  // mode extension at random (emphasis and the rest follow from the random bytes).
  bytes[0] = static_cast<char>(0xFF);
  bytes[1] = static_cast<char>(0xFD);
  bytes[2] = static_cast<char>((rng() % 16) << 4 | (rng() % 3) << 2 | (rng() & 3));
  return bytes;
}

}  // namespace

// The planned pass reads the same bits and gives the same values, bit for bit, as reading the
// codes and dequantizing them granule by granule: every mode (intensity bounds included),
// both rates, frames cut off anywhere (the missing bits read as zeros).
TEST(GranuleL2, PlannedPassMatchesReadThenDequantize) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 600; ++trial) {
    const std::string bytes = random_frame(rng, trial % 3 == 0 ? 4 + rng() % 400 : 1200);
    const int rate_divisor = trial % 4 == 1 ? 2 : 1;
    Side two_step(bytes), planned(bytes);
    SampleCodes codes = {};
    SubbandValues expected = {}, values = {};
    GranulePlanL2 plan;
    plan_granules_l2(planned.allocation, planned.sf, planned.params, plan);
    const int channels = two_step.params.channels;
    const int limit = rate_divisor == 2 ? 16 : 32;
    for (int g = 0; g < 12; ++g) {
      reference::read_sample_codes_l2(two_step.reader, codes, two_step.allocation, two_step.params);
      reference::dequantize_l2(two_step.allocation, two_step.sf, codes, expected, two_step.params,
                               g / 4, rate_divisor);
      read_granule_l2(planned.reader, plan, g / 4, values);
      const BitReader& a = two_step.reader;
      const BitReader& b = planned.reader;
      // The same place in the stream, however much of it each has fetched.
      auto place = [](const BitReader& r) { return 8 * r.next_byte - r.window_bits; };
      ASSERT_EQ(place(a), place(b)) << trial << " granule " << g;
      ASSERT_EQ(a.bits_read, b.bits_read) << trial;
      ASSERT_EQ(a.at_end, b.at_end) << trial;
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 3; ++i)
          for (int sb = 0; sb < limit; ++sb)
            ASSERT_EQ(std::memcmp(&expected[c][i][sb], &values[c][i][sb], sizeof(float)), 0)
                << trial << " granule " << g << " channel " << c << " subband " << sb << ": "
                << expected[c][i][sb] << " vs " << values[c][i][sb];
    }
    EXPECT_EQ(reference::find_sync(two_step.reader), reference::find_sync(planned.reader)) << trial;
    EXPECT_EQ(two_step.reader.bits_read, planned.reader.bits_read) << trial;
  }
}
