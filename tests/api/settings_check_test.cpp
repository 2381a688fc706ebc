// ostrel_check_settings: the code ostrel_encoder_create returns, and a line naming the field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ostrel/encoder.h"

namespace {

// The expected messages lean on these defaults: "2 channels", "Layer II" and "44100 Hz" name
// fields that their rows leave alone, so a changed default changes the texts below.
ostrel_settings defaults() {
  ostrel_settings s;
  ostrel_settings_init(&s);
  return s;
}

}  // namespace

TEST(SettingsCheck, CodeOfCreateAndTheFieldNamed) {
  const struct {
    const char* name;
    void (*change)(ostrel_settings&);
    int code;
    const char* why;
  } cases[] = {
      {"defaults", [](ostrel_settings&) {}, OSTREL_OK, ""},
      {"layer", [](ostrel_settings& s) { s.layer = 3; }, OSTREL_ERROR_INVALID_ARGUMENT,
       "layer 3: 1 or 2"},
      {"mode", [](ostrel_settings& s) { s.mode = 4; }, OSTREL_ERROR_INVALID_ARGUMENT,
       "mode 4: 0 to 3"},
      {"channels", [](ostrel_settings& s) { s.mode = OSTREL_MODE_MONO; },
       OSTREL_ERROR_INVALID_ARGUMENT, "2 channels: the mode takes 1"},
      {"crc", [](ostrel_settings& s) { s.crc = 2; }, OSTREL_ERROR_INVALID_ARGUMENT,
       "crc 2: 0 or 1"},
      {"threads", [](ostrel_settings& s) { s.threads = 65; }, OSTREL_ERROR_INVALID_ARGUMENT,
       "65 threads: 0 to 64"},
      {"rate", [](ostrel_settings& s) { s.sample_rate = 11025; }, OSTREL_ERROR_SAMPLE_RATE,
       "sampling rate 11025 Hz: not supported"},
      {"bitrate", [](ostrel_settings& s) { s.bitrate_kbps = 200; }, OSTREL_ERROR_BITRATE,
       "bitrate 200 kbit/s: not a Layer II bitrate at 44100 Hz"},
      {"mode check",
       [](ostrel_settings& s) {
         // Mono with the default 2 channels would stop at the channels message, as in the row
         // above, so channels goes to 1 first. Only then does 384, which is in the Layer II table
         // at 44100 Hz, reach the check of bitrate against mode.
         s.mode = OSTREL_MODE_MONO;
         s.channels = 1;
         s.bitrate_kbps = 384;
       },
       OSTREL_ERROR_BITRATE, "bitrate 384 kbit/s: not allowed for Layer II with single channel"},
      {"low rate, any mode",
       [](ostrel_settings& s) {
         s.sample_rate = 24000;
         s.bitrate_kbps = 8;
       },
       OSTREL_OK, ""},
  };
  for (const auto& c : cases) {
    ostrel_settings s = defaults();
    c.change(s);
    char why[128];
    // Filled with a non-zero byte and no terminator, so the "" expected of accepted settings has
    // to be written by the call.
    std::memset(why, 'x', sizeof why);
    EXPECT_EQ(ostrel_check_settings(&s, why, sizeof why), c.code) << c.name;
    EXPECT_STREQ(why, c.why) << c.name;
    ostrel_encoder* e = nullptr;
    // The same struct goes to create, which holds both functions to one code for each row.
    EXPECT_EQ(ostrel_encoder_create(&s, &e), c.code) << c.name;
    ostrel_encoder_destroy(e);
  }
}

TEST(SettingsCheck, ShortRoomNoRoomAndBadStructs) {
  ostrel_settings s = defaults();
  s.layer = 7;
  // Six bytes take five characters and the terminator, so a message starting "layer 7" is cut to
  // "layer".
  char why[6] = "zzzzz";
  EXPECT_EQ(ostrel_check_settings(&s, why, sizeof why), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(why, "layer");
  // With no room for a message the code still comes back.
  EXPECT_EQ(ostrel_check_settings(&s, nullptr, 0), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_check_settings(nullptr, why, sizeof why), OSTREL_ERROR_INVALID_ARGUMENT);
  s = defaults();
  // Defaults again, so that the size of 8 is the one thing left to refuse.
  EXPECT_EQ(ostrel_check_settings_sized(&s, 8, why, sizeof why), OSTREL_ERROR_INVALID_ARGUMENT);
  // A newer struct's unknown fields must be zero, as for create.
  unsigned char bigger[sizeof(ostrel_settings) + 4] = {};
  std::memcpy(bigger, &s, sizeof s);
  EXPECT_EQ(ostrel_check_settings_sized(reinterpret_cast<ostrel_settings*>(bigger), sizeof bigger,
                                        nullptr, 0),
            OSTREL_OK);
  // The first byte past today's struct; the same bytes were accepted just above while it was zero.
  bigger[sizeof s] = 1;
  EXPECT_EQ(ostrel_check_settings_sized(reinterpret_cast<ostrel_settings*>(bigger), sizeof bigger,
                                        nullptr, 0),
            OSTREL_ERROR_INVALID_ARGUMENT);
}
