#include "decoder/samples_l1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "decoder/dequantize.h"
#include "decoder/frame_parser.h"
#include "reference/find_sync.h"
#include "stream_io.h"

using namespace decoder;

namespace {

// One Layer I frame's side information read from `bytes`: a syncword, the header fields and
// then whatever the bytes hold (any allocation, the forbidden 15 included, scale-factor index 63).
struct Side {
  BitReader reader;
  format::FrameHeader header;
  format::CodingParams params;
  Allocation allocation = {};
  ScaleFactorIndex sf = {};

  explicit Side(const std::string& bytes) {
    stream_io::start_string_reader(reader, bytes);
    params.frame_header = &header;
    EXPECT_EQ(reference::find_sync(reader), 1);
    read_frame_header(reader, params);
    read_allocation_l1(reader, allocation, params);
    read_scale_factors_l1(reader, allocation, sf, params);
  }
};

std::string random_frame(std::mt19937& rng, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  // Syncword, MPEG-1 Layer I without CRC, then bitrate, rate, padding, private bit, mode and
  // mode extension at random.
  bytes[0] = static_cast<char>(0xFF);
  bytes[1] = static_cast<char>(0xFF);
  bytes[2] = static_cast<char>((rng() % 16) << 4 | (rng() % 3) << 2 | (rng() & 3));
  return bytes;
}

}  // namespace

// The planned pass reads the same bits and gives the same values, bit for bit, as reading the
// codes and dequantizing them time by time: every mode (intensity bounds included), both rates,
// frames cut off anywhere (the missing bits read as zeros).
TEST(SamplesL1, PlannedPassMatchesReadThenDequantize) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 600; ++trial) {
    const std::string bytes = random_frame(rng, trial % 3 == 0 ? 4 + rng() % 300 : 800);
    const int rate_divisor = trial % 4 == 1 ? 2 : 1;
    Side two_step(bytes), planned(bytes);
    SampleCodes codes = {};
    SubbandValues expected = {}, values = {};
    SamplePlanL1 plan;
    plan_samples_l1(planned.allocation, planned.sf, planned.params, rate_divisor, plan);
    const int channels = two_step.params.channels;
    const int limit = rate_divisor == 2 ? 16 : 32;
    for (int t = 0; t < 12; ++t) {
      read_sample_codes_l1(two_step.reader, codes, two_step.allocation, two_step.params);
      dequantize_l1(two_step.allocation, two_step.sf, codes, expected, two_step.params,
                    rate_divisor);
      read_samples_l1(planned.reader, plan, values);
      const BitReader& a = two_step.reader;
      const BitReader& b = planned.reader;
      // The same place in the stream, however much of it each has fetched.
      auto place = [](const BitReader& r) { return 8 * r.next_byte - r.window_bits; };
      ASSERT_EQ(place(a), place(b)) << trial << " time " << t;
      ASSERT_EQ(a.bits_read, b.bits_read) << trial;
      ASSERT_EQ(a.at_end, b.at_end) << trial;
      for (int c = 0; c < channels; ++c)
        for (int sb = 0; sb < limit; ++sb)
          ASSERT_EQ(std::memcmp(&expected[c][0][sb], &values[c][0][sb], sizeof(float)), 0)
              << trial << " time " << t << " channel " << c << " subband " << sb << ": "
              << expected[c][0][sb] << " vs " << values[c][0][sb];
    }
    EXPECT_EQ(reference::find_sync(two_step.reader), reference::find_sync(planned.reader)) << trial;
  }
}
