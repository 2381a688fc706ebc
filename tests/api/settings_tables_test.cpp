// The bitrates and rates the encoder accepts, as a program lists and checks them. Plain
// lookups: no encoder is created, so the threads test still builds every derived table itself.
#include <gtest/gtest.h>

#include <vector>

#include "ostrel/encoder.h"

TEST(SettingsTables, BitratesOfEachLayer) {
  const struct {
    int layer, index, kbps;
  } cases[] = {{1, 1, 32}, {1, 14, 448}, {2, 1, 32}, {2, 14, 384}, {2, 4, 64},
               {2, 0, 0},  {2, 15, 0},   {1, -1, 0}, {3, 1, 0},    {0, 5, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(ostrel_bitrate_kbps(c.layer, c.index), c.kbps) << c.layer << " " << c.index;
}

// The table of the rate: MPEG-1's, or the low rates' at 16, 22.05 and 24 kHz.
TEST(SettingsTables, BitratesOfEachLayerAtEachRate) {
  const struct {
    int layer, rate, index, kbps;
  } cases[] = {{1, 44100, 14, 448}, {2, 32000, 1, 32}, {1, 22050, 1, 32},   {1, 24000, 14, 256},
               {1, 16000, 9, 144},  {2, 22050, 1, 8},  {2, 24000, 14, 160}, {2, 16000, 13, 144},
               {2, 15900, 5, 40},   {2, 11025, 5, 0},  {2, 22050, 15, 0},   {3, 22050, 1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(ostrel_bitrate_kbps_at(c.layer, c.rate, c.index), c.kbps)
        << c.layer << " " << c.rate << " " << c.index;
}

TEST(SettingsTables, StreamRateOfEveryAcceptedRateAndNoOther) {
  const struct {
    int rate, stream_rate;
  } cases[] = {{44100, 44100}, {43900, 44100}, {44300, 44100}, {43899, 0}, {44000, 44100},
               {48200, 48000}, {47800, 48000}, {31800, 32000}, {32201, 0}, {22050, 22050},
               {22251, 0},     {24200, 24000}, {15800, 16000}, {11025, 0}, {0, 0},
               {-44100, 0},    {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(ostrel_stream_sample_rate(c.rate), c.stream_rate) << c.rate;
}

// 192 where the layer's table at the rate has it, else the table's highest.
TEST(SettingsTables, DefaultBitrateFollowsTheRate) {
  const struct {
    int layer, rate, kbps;
  } cases[] = {{2, 44100, 192}, {1, 32000, 192}, {1, 22050, 192}, {2, 22050, 160},
               {2, 16100, 160}, {2, 11025, 0},   {3, 44100, 0},   {0, 48000, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(ostrel_default_bitrate_kbps(c.layer, c.rate), c.kbps) << c.layer << " " << c.rate;
}

TEST(SettingsTables, SampleRatesAscendingAndCutToTheRoomGiven) {
  int rates[8] = {};
  ASSERT_EQ(ostrel_sample_rates(rates, 8), 6u);
  const int expected[] = {16000, 22050, 24000, 32000, 44100, 48000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rates[i], expected[i]);
  int two[3] = {0, 0, -7};
  EXPECT_EQ(ostrel_sample_rates(two, 2), 6u);
  EXPECT_EQ(two[1], 22050);
  EXPECT_EQ(two[2], -7);
  EXPECT_EQ(ostrel_sample_rates(nullptr, 0), 6u);
}

// At the MPEG-1 rates the mode check leaves out some of the table (Layer II 80 kbit/s with two
// channels, 224 and up with one); at the low rates every bitrate of the table goes.
TEST(SettingsTables, BitratesAllowedForLayerRateAndChannels) {
  const struct {
    int layer, rate, channels;
    std::vector<int> kbps;
  } cases[] = {
      {2, 44100, 2, {64, 96, 112, 128, 160, 192, 224, 256, 320, 384}},
      {2, 48000, 1, {32, 48, 56, 64, 80, 96, 112, 128, 160, 192}},
      {1, 32000, 1, {32, 64, 96, 128, 160, 192, 224}},
      {2, 24000, 1, {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
      {2, 11025, 2, {}},
      {3, 44100, 2, {}},
      {2, 44100, 3, {}},
  };
  for (const auto& c : cases) {
    int out[16] = {};
    const size_t n = ostrel_bitrates_allowed(c.layer, c.rate, c.channels, out, 16);
    EXPECT_EQ(std::vector<int>(out, out + n), c.kbps)
        << c.layer << " " << c.rate << " " << c.channels;
    EXPECT_EQ(ostrel_bitrates_allowed(c.layer, c.rate, c.channels, nullptr, 0), n);
  }
}
