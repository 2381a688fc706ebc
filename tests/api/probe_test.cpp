// ostrel_probe_frames: a valid header confirmed by the one at its frame length, or by the end of
// a complete input. Plain lookups, as the settings tables: no encoder or decoder is created.
#include <gtest/gtest.h>

#include <string>

#include "ostrel/decoder.h"

namespace {

// A frame of `length` bytes beginning with the header bytes `header`.
std::string frame(const char* header, std::size_t length) {
  return std::string(header, 4) + std::string(length - 4, '\x55');
}

}  // namespace

TEST(Probe, ConfirmedFramesOnly) {
  // Layer II 44.1 kHz 128 kbps: 417 bytes; Layer III the same; Layer II at 24 kHz (id 0)
  // 160 kbps: 960 bytes; Layer I 48 kHz 32 kbps: 32 bytes.
  const std::string l2 = frame("\xFF\xFD\x80\x00", 417), l3 = frame("\xFF\xFB\x90\x00", 417);
  const std::string lsf = frame("\xFF\xF5\xE4\x00", 960), l1 = frame("\xFF\xFF\x14\x00", 32);
  const struct {
    const char* name;
    std::string bytes;
    int complete, expected;
  } cases[] = {
      {"two Layer II frames", l2 + l2, 0, 1},
      {"Layer III", l3 + l3.substr(0, 4), 0, 1},
      {"low rate", lsf + lsf.substr(0, 4), 0, 1},
      {"Layer I", l1 + l1, 0, 1},
      {"one frame filling a complete input", l2 + std::string(3, '\0'), 1, 1},
      {"one frame, more input to come", l2 + std::string(3, '\0'), 0, 0},
      {"one frame and four more bytes", l2 + std::string(4, '\0'), 1, 0},
      {"the next frame of another layer", l2 + l3, 0, 0},
      {"the next frame at another rate", l2 + frame("\xFF\xFD\x84\x00", 417), 0, 0},
      {"free format", frame("\xFF\xFD\x00\x00", 417) + l2, 0, 0},
      {"bitrate index 15", frame("\xFF\xFD\xF0\x00", 417) + l2, 0, 0},
      {"three bytes", l2.substr(0, 3), 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ostrel_probe_frames(c.bytes.data(), c.bytes.size(), c.complete), c.expected)
        << c.name;
  EXPECT_EQ(ostrel_probe_frames(nullptr, 10, 1), 0);
}
