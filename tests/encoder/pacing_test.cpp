#include "encoder/pacing.h"

#include <gtest/gtest.h>

#include <string>

using namespace encoder;

namespace {

format::FrameHeader header_of(int id, int layer, int bitrate_index, int sampling_frequency) {
  format::FrameHeader h;
  h.id = id;
  h.layer = layer;
  h.bitrate_index = bitrate_index;
  h.sampling_frequency = sampling_frequency;
  return h;
}

// Frame lengths in bytes of the first `count` frames, as a string of lengths and padding bits.
std::string pattern(int layer, int bitrate_index, int sampling_frequency, int count, int id = 1) {
  format::FrameHeader h = header_of(id, layer, bitrate_index, sampling_frequency);
  Pacing p = start_pacing(h);
  std::string s;
  for (int i = 0; i < count; ++i) {
    const int bits = next_frame_bits(p, h);
    EXPECT_EQ(h.padding_bit, p.pad_slot);
    s += std::to_string(bits / 8) + (h.padding_bit ? "p " : " ");
  }
  return s;
}

std::string repeat(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += item;
  return s;
}

}  // namespace

// id 0 are the low rates; 22.05 kHz is paced like 44.1 kHz (Layer I at 48 kbps has the average
// of 96 kbps at 44.1).
TEST(Pacing, PaddingPatternsOfListedSettings) {
  const struct {
    const char* name;
    int id, layer, bitrate_index, sampling_frequency, count;
    std::string expected;
  } cases[] = {
      {"II 192 kbps 44.1 kHz", 1, 2, 10, 0, 33,
       repeat("627p ", 15) + "626 " + repeat("627p ", 15) + "626 627p "},
      {"I 96 kbps 44.1 kHz", 1, 1, 3, 0, 17,
       repeat("104 ", 7) + "108p " + repeat("104 ", 7) + "108p 104 "},
      {"II 64 kbps 44.1 kHz", 1, 2, 4, 0, 40, repeat("209p ", 40)},
      {"II 192 kbps 48 kHz", 1, 2, 10, 1, 5, repeat("576 ", 5)},
      {"II 192 kbps 32 kHz", 1, 2, 10, 2, 5, repeat("864 ", 5)},
      {"I 448 kbps 32 kHz", 1, 1, 14, 2, 3, repeat("672 ", 3)},
      {"II 160 kbps 22.05 kHz", 0, 2, 14, 0, 12,
       repeat("1045p ", 8) + "1044 " + repeat("1045p ", 3)},
      {"II 8 kbps 22.05 kHz", 0, 2, 1, 0, 12, repeat("52 52 52 53p ", 3)},
      {"I 32 kbps 22.05 kHz", 0, 1, 1, 0, 12, "68 72p 68 72p 68 68 72p 68 72p 68 68 72p "},
      {"I 256 kbps 22.05 kHz", 0, 1, 14, 0, 12, repeat("556 556 560p ", 4)},
      {"I 48 kbps 22.05 kHz", 0, 1, 2, 0, 12, repeat("104 ", 7) + "108p " + repeat("104 ", 4)},
      {"II 160 kbps 24 kHz", 0, 2, 14, 1, 3, repeat("960 ", 3)},
      {"II 8 kbps 16 kHz", 0, 2, 1, 2, 3, repeat("72 ", 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pattern(c.layer, c.bitrate_index, c.sampling_frequency, c.count, c.id), c.expected)
        << c.name;
}

// Every frame the pacing gives is as long as its header says, so that a decoder that finds
// frames by their length finds each one: every bitrate of both layers at the six rates.
TEST(Pacing, FramesHaveTheirHeadersLength) {
  for (int id : {format::ID_MPEG1, format::ID_LSF})
    for (int layer : {1, 2})
      for (int sf = 0; sf < 3; ++sf)
        for (int index = 1; index < 15; ++index) {
          format::FrameHeader h = header_of(id, layer, index, sf);
          Pacing p = start_pacing(h);
          for (int frame = 0; frame < 60; ++frame) {
            const int bits = next_frame_bits(p, h);
            ASSERT_EQ(bits, 8 * format::frame_length_bytes(h))
                << "id " << id << " layer " << layer << " sf " << sf << " index " << index
                << " frame " << frame;
          }
        }
}

TEST(Pacing, AverageSplitsIntoWholeSlotsAndFraction) {
  format::FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 10;
  const Pacing p = start_pacing(h);
  EXPECT_EQ(p.samples_per_frame, 1152);
  EXPECT_EQ(p.bits_per_slot, 8);
  EXPECT_EQ(p.whole_slots, 626);
  EXPECT_NEAR(p.slot_fraction, 0.938776, 1e-6);
  EXPECT_EQ(p.slot_balance, -p.slot_fraction);
  h.layer = 1;
  h.bitrate_index = 3;
  h.mode = format::MODE_SINGLE;
  // 384 samples at 96 kbps and 44.1 kHz take 835.918 bits, which is 26.122449 slots of 32.
  // Single-channel mode does not halve this, as the bit rate covers the whole frame.
  const Pacing q = start_pacing(h);
  EXPECT_EQ(q.bits_per_slot, 32);
  EXPECT_EQ(q.whole_slots, 26);
  EXPECT_NEAR(q.slot_fraction, 0.122449, 1e-6);
}
