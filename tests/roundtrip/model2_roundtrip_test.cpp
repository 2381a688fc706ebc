// Psychoacoustic model 2 (-Pa) end to end: every layer, mode and rate encodes, and decodes back
// close to its input. The reference encodes are checked byte for byte in reference_vectors_test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#if defined(OSTREL_PATH) && defined(PALVO_PATH) && defined(SNR_PATH)
namespace {

double measured_snr(const std::string& original, const std::string& decoded) {
  const RunResult run = run_program(SNR_PATH, {original, decoded});
  double snr = -1000;
  if (run.status != 0 || std::sscanf(run.out.c_str(), "SNR %lf", &snr) != 1)
    ADD_FAILURE() << run.out << run.err;
  return snr;
}

// 440 Hz + 3.1 kHz on the left (or the one channel), 1 kHz on the right, a quarter second
// plus a few samples; Layer I at 384 kbps, Layer II at 192 (half of each for one channel).
std::string test_wave(int channels, int rate) {
  const std::size_t frames = rate / 4 + 17;
  const std::vector<int16_t> low = sine(1, rate, 440.0, 0.4, frames);
  const std::vector<int16_t> high = sine(1, rate, 3100.0, 0.2, frames);
  const std::vector<int16_t> right = sine(1, rate, 1000.0, 0.5, frames);
  std::vector<int16_t> pcm;
  for (std::size_t i = 0; i < frames; ++i) {
    pcm.push_back(static_cast<int16_t>(low[i] + high[i]));
    if (channels == 2) pcm.push_back(right[i]);
  }
  return make_wave(channels, rate, pcm);
}

TEST(Model2Roundtrip, EveryLayerModeAndRateDecodesCloseToInput) {
  struct Case {
    const char* layer;
    const char* mode;
    int rate;
    double snr_db;  // as measured; a drift of more than 1 dB either way is a change to look at
  };
  const Case cases[] = {
      {"-l1", "-Ms", 44100, 58.18}, {"-l1", "-Ms", 48000, 58.28}, {"-l1", "-Ms", 32000, 45.78},
      {"-l1", "-Mj", 44100, 58.18}, {"-l1", "-Mj", 48000, 58.28}, {"-l1", "-Mj", 32000, 45.78},
      {"-l1", "-Md", 44100, 58.18}, {"-l1", "-Md", 48000, 58.28}, {"-l1", "-Md", 32000, 45.78},
      {"-l1", "-Mm", 44100, 55.40}, {"-l1", "-Mm", 48000, 57.80}, {"-l1", "-Mm", 32000, 42.29},
      {"-l2", "-Ms", 44100, 38.13}, {"-l2", "-Ms", 48000, 40.03}, {"-l2", "-Ms", 32000, 48.45},
      {"-l2", "-Mj", 44100, 38.59}, {"-l2", "-Mj", 48000, 40.03}, {"-l2", "-Mj", 32000, 48.45},
      {"-l2", "-Md", 44100, 38.13}, {"-l2", "-Md", 48000, 40.03}, {"-l2", "-Md", 32000, 48.45},
      {"-l2", "-Mm", 44100, 35.01}, {"-l2", "-Mm", 48000, 36.90}, {"-l2", "-Mm", 32000, 45.29},
  };
  for (const Case& c : cases) {
    const bool mono = std::string(c.mode) == "-Mm";
    const bool layer1 = std::string(c.layer) == "-l1";
    SCOPED_TRACE(std::string(c.layer) + " " + c.mode + " " + std::to_string(c.rate));
    const std::string dir = temp_dir();
    write_file(dir + "/in.wav", test_wave(mono ? 1 : 2, c.rate));
    const int bitrate = (layer1 ? 384 : 192) / (mono ? 2 : 1);
    const RunResult enc = run_program(
        OSTREL_PATH, {"in.wav", "out.mpg", c.layer, c.mode, "-Pa", "-B" + std::to_string(bitrate)},
        dir);
    ASSERT_EQ(enc.status, 0) << enc.out << enc.err;
    const RunResult dec = run_program(PALVO_PATH, {"out.mpg", "dec.wav"}, dir);
    ASSERT_EQ(dec.status, 0) << dec.out << dec.err;
    EXPECT_NEAR(measured_snr(dir + "/in.wav", dir + "/dec.wav"), c.snr_db, 1.0);
  }
}

}  // namespace
#endif
