// The one-pass readers of a frame's samples (Layer II granules, Layer I sample times) against
// reading the codes and then dequantizing them; the Layer II side information against reading
// it field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "decoder/dequantize.h"
#include "decoder/frame_parser.h"
#include "decoder/granule_l2.h"
#include "decoder/samples_l1.h"
#include "reference/find_sync.h"
#include "reference/granule_steps_l2.h"
#include "reference/side_info_steps_l2.h"
#include "stream_io.h"

using namespace decoder;

namespace {

// One frame's side information read from `bytes`: a syncword, the header fields and then
// whatever the bytes hold (random: any allocation index, scfsi, scale-factor index 63, codes
// that are invalid triplets or, in Layer I, of the forbidden allocation 15).
struct Side {
  BitReader reader;
  format::FrameHeader header;
  format::CodingParams params;
  Allocation allocation = {};
  Scfsi scfsi = {};
  ScaleFactorIndex sf = {};

  Side(const std::string& bytes, int layer) {
    stream_io::start_string_reader(reader, bytes);
    params.frame_header = &header;
    EXPECT_EQ(reference::find_sync(reader), 1);
    read_frame_header(reader, params);
    if (layer == 1) {
      read_allocation_l1(reader, allocation, params);
      read_scale_factors_l1(reader, allocation, sf, params);
    } else {
      read_allocation_l2(reader, allocation, params);
      read_scale_factors_l2(reader, scfsi, allocation, sf, params);
    }
  }
};

// Syncword, MPEG-1 Layer `layer` without CRC, then bitrate, rate, padding, private bit, mode
// and mode extension at random (emphasis and the rest follow from the random bytes).
std::string random_frame(std::mt19937& rng, std::size_t size, int layer) {
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  bytes[0] = static_cast<char>(0xFF);
  bytes[1] = static_cast<char>(layer == 1 ? 0xFF : 0xFD);
  bytes[2] = static_cast<char>((rng() % 16) << 4 | (rng() % 3) << 2 | (rng() & 3));
  return bytes;
}

// The two readers at the same place in the stream (however much of it each has fetched), and
// the same values, bit for bit, in rows 0..rows - 1 of subbands below `limit`.
void expect_same(const Side& a, const Side& b, const SubbandValues& expected,
                 const SubbandValues& values, int rows, int limit, int trial, int time) {
  auto place = [](const BitReader& r) { return 8 * r.next_byte - r.window_bits; };
  ASSERT_EQ(place(a.reader), place(b.reader)) << trial << " time " << time;
  ASSERT_EQ(a.reader.bits_read, b.reader.bits_read) << trial;
  ASSERT_EQ(a.reader.at_end, b.reader.at_end) << trial;
  for (int c = 0; c < a.params.channels; ++c)
    for (int i = 0; i < rows; ++i)
      for (int sb = 0; sb < limit; ++sb)
        ASSERT_EQ(std::memcmp(&expected[c][i][sb], &values[c][i][sb], sizeof(float)), 0)
            << trial << " time " << time << " channel " << c << " subband " << sb << ": "
            << expected[c][i][sb] << " vs " << values[c][i][sb];
}

}  // namespace

// The planned passes read the same bits and give the same values as reading the codes and
// dequantizing them granule by granule (sample time by sample time): every mode (intensity
// bounds included), both rates, frames cut off anywhere (the missing bits read as zeros).
TEST(PlannedReading, MatchesReadThenDequantize) {
  for (int layer : {2, 1}) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 600; ++trial) {
      const std::size_t size = trial % 3 == 0 ? 4 + rng() % 400 : 1200;
      const std::string bytes = random_frame(rng, size, layer);
      const int rate_divisor = trial % 4 == 1 ? 2 : 1;
      const int limit = rate_divisor == 2 ? 16 : 32;
      Side two_step(bytes, layer), planned(bytes, layer);
      SampleCodes codes = {};
      SubbandValues expected = {}, values = {};
      GranulePlanL2 plan_l2;
      SamplePlanL1 plan_l1;
      if (layer == 2)
        plan_granules_l2(planned.allocation, planned.sf, planned.params, plan_l2);
      else
        plan_samples_l1(planned.allocation, planned.sf, planned.params, rate_divisor, plan_l1);
      for (int t = 0; t < 12; ++t) {
        if (layer == 2) {
          reference::read_sample_codes_l2(two_step.reader, codes, two_step.allocation,
                                          two_step.params);
          reference::dequantize_l2(two_step.allocation, two_step.sf, codes, expected,
                                   two_step.params, t / 4, rate_divisor);
          read_granule_l2(planned.reader, plan_l2, t / 4, values);
        } else {
          read_sample_codes_l1(two_step.reader, codes, two_step.allocation, two_step.params);
          dequantize_l1(two_step.allocation, two_step.sf, codes, expected, two_step.params,
                        rate_divisor);
          read_samples_l1(planned.reader, plan_l1, values);
        }
        expect_same(two_step, planned, expected, values, layer == 2 ? 3 : 1, limit, trial, t);
        if (HasFatalFailure()) return;
      }
      EXPECT_EQ(reference::find_sync(two_step.reader), reference::find_sync(planned.reader))
          << trial;
      EXPECT_EQ(two_step.reader.bits_read, planned.reader.bits_read) << trial;
    }
  }
}

// Allocation, scfsi and scale factors as read one field at a time, and the reader at the same
// place: every mode and table, frames cut off anywhere in the side information or after it,
// and entries of uncoded subbands left as they were.
TEST(PlannedReading, Layer2SideInformationMatchesFieldByField) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t size = trial % 4 == 0 ? 1200 : 4 + rng() % 200;
    const std::string bytes = random_frame(rng, size, 2);
    struct Read {
      BitReader reader;
      format::FrameHeader header;
      format::CodingParams params;
      Allocation allocation;
      Scfsi scfsi;
      ScaleFactorIndex sf;
    } field_by_field, fast;
    std::memset(&field_by_field.allocation, static_cast<int>(trial & 0xff), sizeof(Allocation));
    std::memset(&field_by_field.scfsi, static_cast<int>(trial * 7 & 0xff), sizeof(Scfsi));
    std::memset(&field_by_field.sf, static_cast<int>(trial * 13 & 0xff), sizeof(ScaleFactorIndex));
    std::memcpy(&fast.allocation, &field_by_field.allocation, sizeof(Allocation));
    std::memcpy(&fast.scfsi, &field_by_field.scfsi, sizeof(Scfsi));
    std::memcpy(&fast.sf, &field_by_field.sf, sizeof(ScaleFactorIndex));
    for (Read* r : {&field_by_field, &fast}) {
      stream_io::start_string_reader(r->reader, bytes);
      r->params.frame_header = &r->header;
      ASSERT_EQ(reference::find_sync(r->reader), 1);
      read_frame_header(r->reader, r->params);
    }
    reference::read_allocation_l2(field_by_field.reader, field_by_field.allocation,
                                  field_by_field.params);
    reference::read_scale_factors_l2(field_by_field.reader, field_by_field.scfsi,
                                     field_by_field.allocation, field_by_field.sf,
                                     field_by_field.params);
    read_allocation_l2(fast.reader, fast.allocation, fast.params);
    read_scale_factors_l2(fast.reader, fast.scfsi, fast.allocation, fast.sf, fast.params);
    auto place = [](const BitReader& r) { return 8 * r.next_byte - r.window_bits; };
    ASSERT_EQ(place(field_by_field.reader), place(fast.reader)) << trial;
    ASSERT_EQ(field_by_field.reader.bits_read, fast.reader.bits_read) << trial;
    ASSERT_EQ(field_by_field.reader.at_end, fast.reader.at_end) << trial;
    ASSERT_EQ(std::memcmp(field_by_field.allocation, fast.allocation, sizeof(Allocation)), 0)
        << trial;
    ASSERT_EQ(std::memcmp(field_by_field.scfsi, fast.scfsi, sizeof(Scfsi)), 0) << trial;
    ASSERT_EQ(std::memcmp(field_by_field.sf, fast.sf, sizeof(ScaleFactorIndex)), 0) << trial;
  }
}
