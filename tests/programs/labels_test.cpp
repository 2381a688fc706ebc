// The stream's layer and mode as both programs print them, for any header value a stream holds.
#include "programs/common/labels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string music_specs(int layer, int mode, int kbps, int rate_hz) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  programs::print_music_specs(layer, mode, kbps, rate_hz, stream);
  std::fclose(stream);
  std::string line(text, size);
  std::free(text);
  return line;
}

}  // namespace

TEST(Labels, EveryLayerAndModeValueHasALabel) {
  EXPECT_STREQ(programs::layer_label(3), "III");
  for (int layer : {0, 4, -1}) EXPECT_STREQ(programs::layer_label(layer), "reserved");
  EXPECT_STREQ(programs::mode_label(3), "single-channel");
  EXPECT_STREQ(programs::mode_label(5), "joint-stereo");  // only the field's two bits count
  EXPECT_EQ(music_specs(2, 1, 192, 44100),
            "  music specs: layerII, joint-stereo, 192kbps, 44100kHz\n");
  EXPECT_EQ(music_specs(1, 3, 32, 0), "  music specs: layerI, single-channel, 32kbps,     0kHz\n");
}
