// The library at 16, 22.05 and 24 kHz: the bitrates it accepts, and streams that equal the
// programs' bytes and samples. (Named to sort after the threads test, whose threads must be the
// first to build the tables.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/decoder.h"
#include "ostrel/encoder.h"
#include "test_support.h"

using namespace testing_support;

namespace {

constexpr int LOW_RATES[] = {22050, 24000, 16000};
// Rows by layer - 1, each with the 14 bitrates of that layer for all three low rates. Written out
// here instead of asked of ostrel_bitrate_kbps_at, so the library is not checked against itself.
constexpr int LOW_KBPS[2][14] = {
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// Channels has to follow the mode: mono with 2 channels is refused as an invalid argument, which
// would hide the bitrate result the tests are after. Model and crc keep their defaults until the
// caller sets them.
ostrel_settings settings_of(int layer, int mode, int rate, int kbps) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.layer = layer;
  s.mode = mode;
  s.channels = mode == OSTREL_MODE_MONO ? 1 : 2;
  s.sample_rate = rate;
  s.bitrate_kbps = kbps;
  return s;
}

}  // namespace

// Every bitrate of a layer's low-rate row goes with every mode; no other value does.
TEST(LowRates, EveryBitrateOfTheRowAndNothingElse) {
  // 2 layers, 3 rates, 4 modes and 502 bitrates make 24096 encoders. The range starts at -1 so
  // that a negative bitrate and 0 are tried too; neither is in a row, so 0 has to be refused and
  // not taken as a request for the default.
  for (int layer : {1, 2})
    for (int rate : LOW_RATES)
      for (int mode = 0; mode < 4; ++mode)
        for (int kbps = -1; kbps <= 500; ++kbps) {
          const ostrel_settings s = settings_of(layer, mode, rate, kbps);
          const int* row = LOW_KBPS[layer - 1];
          const bool listed = std::find(row, row + 14, kbps) != row + 14;
          // Fresh and null for each try, and destroyed within it, so no encoder outlives its turn.
          ostrel_encoder* e = nullptr;
          ASSERT_EQ(ostrel_encoder_create(&s, &e), listed ? OSTREL_OK : OSTREL_ERROR_BITRATE)
              << "layer " << layer << " rate " << rate << " mode " << mode << " kbps " << kbps;
          ostrel_encoder_destroy(e);
        }
}

#if defined(OSTREL_PATH) && defined(PALVO_PATH)

// The library's stream equals ostrel's for the same headerless samples, fits
// ostrel_encode_bound, and decodes in the library as palvo decodes it, with the true rate and
// the low rates' bitrates in every frame's info.
TEST(LowRates, LibraryEqualsThePrograms) {
  // The rows below take each rate once per layer, use all four modes, and reach both ends of the
  // two bitrate rows: 8 and 160 in Layer II, 32 and 256 in Layer I.
  struct Case {
    int layer, mode, model, crc, rate, kbps;
  };
  const Case cases[] = {
      {2, OSTREL_MODE_JOINT_STEREO, 1, 1, 22050, 64},
      {1, OSTREL_MODE_STEREO, 2, 0, 22050, 144},
      {2, OSTREL_MODE_MONO, 2, 0, 24000, 8},
      {1, OSTREL_MODE_DUAL_CHANNEL, 1, 1, 24000, 256},
      {2, OSTREL_MODE_DUAL_CHANNEL, 1, 0, 16000, 160},
      {1, OSTREL_MODE_MONO, 1, 0, 16000, 32},
  };
  const std::string dir = temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " mode " << c.mode << " rate "
                                    << c.rate << " kbps " << c.kbps);
    ostrel_settings s = settings_of(c.layer, c.mode, c.rate, c.kbps);
    s.model = c.model;
    s.crc = c.crc;
    ostrel_encoder* e = nullptr;
    ASSERT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
    const int per_frame = ostrel_samples_per_frame(e);
    EXPECT_EQ(per_frame, c.layer == 1 ? 384 : 1152);
    // Five whole frames and 7 samples more, 5 * 384 + 7 = 1927 in Layer I, so that finish has a
    // partly filled sixth frame to write.
    const size_t frames = static_cast<size_t>(5 * per_frame + 7);
    const std::vector<int16_t> pcm = sine(s.channels, c.rate, 700, 0.4, frames);
    std::vector<unsigned char> out(ostrel_encode_bound(e, frames));
    size_t got = 0, finished = 0;
    ASSERT_EQ(ostrel_encode(e, pcm.data(), frames, out.data(), out.size(), &got), OSTREL_OK);
    ASSERT_EQ(ostrel_encoder_finish(e, out.data() + got, out.size() - got, &finished), OSTREL_OK);
    ostrel_encoder_destroy(e);
    const std::string stream(reinterpret_cast<const char*>(out.data()), got + finished);

    const std::string raw = dir + "/in.raw", coded = dir + "/coded.mp2", decoded = dir + "/d.raw";
    write_file(raw, pcm_bytes(pcm));
    // The samples go out without a header, so rate, mode and the rest must be given as options and
    // match the settings above. The mode indexes "sjdm", which ties the letters to the values of
    // the mode constants: mode 1 gives "-Mj".
    std::vector<std::string> args = {raw,
                                     coded,
                                     "-l" + std::to_string(c.layer),
                                     std::string("-M") + "sjdm"[c.mode],
                                     c.model == 2 ? "-Pa" : "-Pm",
                                     "-S" + std::to_string(c.rate),
                                     "-B" + std::to_string(c.kbps)};
    if (c.crc) args.push_back("-E");
    const RunResult enc = run_program(OSTREL_PATH, args);
    ASSERT_EQ(enc.status, 0) << enc.out;
    EXPECT_EQ(read_file(coded), stream);

    ostrel_decoder* d = nullptr;
    ASSERT_EQ(ostrel_decoder_create(0, &d), OSTREL_OK);
    ASSERT_EQ(ostrel_decoder_feed(d, stream.data(), stream.size()), OSTREL_OK);
    ASSERT_EQ(ostrel_decoder_finish(d), OSTREL_OK);
    std::vector<int16_t> samples;
    int16_t frame[OSTREL_MAX_FRAME_SAMPLES];
    ostrel_frame_info info;
    int count = 0;
    while (ostrel_decode_frame(d, frame, &info) == OSTREL_OK) {
      ++count;
      EXPECT_EQ(info.sample_rate, c.rate);
      EXPECT_EQ(info.bitrate_kbps, c.kbps);
      EXPECT_EQ(info.layer, c.layer);
      EXPECT_EQ(info.crc_failed, 0);
      // Only the values this frame holds are taken, samples per channel times channels; the array
      // has room for the largest frame.
      samples.insert(samples.end(), frame, frame + info.samples_per_channel * info.channels);
    }
    ostrel_decoder_destroy(d);
    // The five whole frames and the one completed by finish.
    EXPECT_EQ(count, 6);
    const RunResult dec = run_program(PALVO_PATH, {coded, decoded, "-R"});
    ASSERT_EQ(dec.status, 0) << dec.out;
    // Compared byte for byte with bare samples, so the program's output must carry no header.
    EXPECT_EQ(pcm_bytes(samples), read_file(decoded));
  }
}

#endif
