// The bitrates and rates the encoder accepts, as a program lists and checks them. Plain
// lookups: no encoder is created, so the threads test still builds every derived table itself.
#include <gtest/gtest.h>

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
