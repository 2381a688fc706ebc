/*
 * Runs the snr program on small WAVE files and compares its output, messages and exit status with
 * exact expectations. delayed_noisy derives the second file from the first with a known delay and
 * error, and expected_line works out the answer from the same samples, independently of the
 * program. Where the delayed copy has no added error, the expected text is spelled out, since the
 * ratio is then infinite. Without SNR_PATH none of it is compiled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#ifdef SNR_PATH
namespace {

constexpr int RATE = 44100;

// `signal` delayed by `delay` frames (zeros in front) with a fixed +-amplitude pattern added.
std::vector<int16_t> delayed_noisy(const std::vector<int16_t>& signal, int channels, int delay,
                                   int amplitude) {
  // The delay counts sample frames, so stereo needs twice as many zeros.
  std::vector<int16_t> out(static_cast<std::size_t>(delay) * channels, 0);
  // The sign follows the index modulo 3: the added values run -40, 40, 40, -40 for an amplitude of
  // 40, and an amplitude of 0 leaves an exact copy. The signal needs that much headroom below full
  // scale.
  for (std::size_t i = 0; i < signal.size(); ++i)
    out.push_back(static_cast<int16_t>(signal[i] + ((i * 7 % 3) ? amplitude : -amplitude)));
  return out;
}

std::string expected_line(const std::vector<int16_t>& original, int channels,
                          const std::vector<int16_t>& decoded, int delay) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < original.size(); ++i) {
    const double e = original[i] - decoded[i + static_cast<std::size_t>(delay) * channels];
    signal += double(original[i]) * original[i];
    noise += e * e;
  }
  char line[200];
  // Must match the program's line to the last character; the count is in sample frames, not single
  // samples.
  std::snprintf(line, sizeof line, "SNR %.2f dB at delay %d samples (%zu sample frames compared)\n",
                10 * std::log10(signal / noise), delay, original.size() / channels);
  return line;
}

RunResult snr(const std::string& original, const std::string& decoded,
              std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {original, decoded};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_program(SNR_PATH, args);
}

TEST(Snr, FindsTheCodecDelayAndMeasuresTheNoise) {
  for (int channels : {1, 2})
    for (int delay : {0, 481, 545}) {
      SCOPED_TRACE("channels " + std::to_string(channels) + " delay " + std::to_string(delay));
      const std::string dir = temp_dir();
      // 997 shares no factor with 44100, so the tone does not repeat exactly within these 4000
      // frames and only the true delay fits.
      const auto original = sine(channels, RATE, 997.0, 0.5, 4000);
      const auto decoded = delayed_noisy(original, channels, delay, 40);
      write_file(dir + "/a.wav", make_wave(channels, RATE, original));
      write_file(dir + "/b.wav", make_wave(channels, RATE, decoded));
      const RunResult r = snr(dir + "/a.wav", dir + "/b.wav");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, expected_line(original, channels, decoded, delay));
    }
}

TEST(Snr, IdenticalFilesAreInfinitelyClean) {
  const std::string dir = temp_dir();
  write_file(dir + "/a.wav", make_wave(2, RATE, sine(2, RATE, 440.0, 0.3, 1000)));
  // The same file twice leaves no noise to divide by, which the program must print as inf.
  const RunResult r = snr(dir + "/a.wav", dir + "/a.wav");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "SNR inf dB at delay 0 samples (1000 sample frames compared)\n");
}

TEST(Snr, SearchStopsAtTheMaximumDelay) {
  const std::string dir = temp_dir();
  const auto original = sine(1, RATE, 300.0, 0.5, 3000);
  write_file(dir + "/a.wav", make_wave(1, RATE, original));
  write_file(dir + "/b.wav", make_wave(1, RATE, delayed_noisy(original, 1, 481, 0)));
  // The true delay of 481 lies beyond this limit. The 300 Hz tone repeats every 147 samples, so a
  // delay of 334 lines up as well, but it meets 147 of the leading zeros and the result stays
  // finite.
  const RunResult r = snr(dir + "/a.wav", dir + "/b.wav", {"400"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("inf"), std::string::npos) << r.out;
  // The limit itself is still searched, so 481 is just enough.
  EXPECT_EQ(snr(dir + "/a.wav", dir + "/b.wav", {"481"}).out,
            "SNR inf dB at delay 481 samples (3000 sample frames compared)\n");
}

// A WAVE header written to a pipe keeps its open-ended sizes; the data run to the end of file.
TEST(Snr, ReadsStreamedWaveHeaders) {
  const std::string dir = temp_dir();
  const auto original = sine(2, RATE, 440.0, 0.3, 500);
  std::string streamed = make_wave(2, RATE, original);
  // Offset 4 holds the RIFF size and offset 40 the data size; both are set to the largest 32-bit
  // value.
  for (int at : {4, 40}) streamed.replace(at, 4, "\xff\xff\xff\xff");
  write_file(dir + "/a.wav", make_wave(2, RATE, original));
  write_file(dir + "/b.wav", streamed);
  // The count of 500 can come only from the real length of the file.
  EXPECT_EQ(snr(dir + "/a.wav", dir + "/b.wav").out,
            "SNR inf dB at delay 0 samples (500 sample frames compared)\n");
}

TEST(Snr, RefusesWhatItCannotCompare) {
  const std::string dir = temp_dir();
  write_file(dir + "/stereo.wav", make_wave(2, RATE, sine(2, RATE, 440.0, 0.3, 100)));
  write_file(dir + "/mono.wav", make_wave(1, RATE, sine(1, RATE, 440.0, 0.3, 100)));
  write_file(dir + "/half.wav", make_wave(2, RATE / 2, sine(2, RATE / 2, 440.0, 0.3, 100)));
  write_file(dir + "/empty.wav", make_wave(2, RATE, {}));
  write_file(dir + "/junk.wav", "not a wave file at all");
  const std::string s = dir + "/stereo.wav";
  // An empty err marks the call with too few arguments, whose usage text goes to standard output
  // instead.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{s, dir + "/mono.wav"}, "snr: channel counts differ: 2 and 1\n"},
      {{s, dir + "/half.wav"}, "snr: sampling rates differ: 44100 Hz and 22050 Hz\n"},
      {{s, dir + "/empty.wav"}, "snr: no samples to compare\n"},
      {{s, dir + "/junk.wav"}, "snr: '" + dir + "/junk.wav' is not a WAVE file\n"},
      {{s, dir + "/none.wav"}, "snr: cannot open '" + dir + "/none.wav'\n"},
      {{s, s, "-5"}, "snr: bad maximum delay '-5'\n"},
      {{s, s, "12x"}, "snr: bad maximum delay '12x'\n"},
      {{s}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = run_program(SNR_PATH, c.args);
    // Every refusal ends with status 1, the usage case included.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    if (c.err.empty()) {
      EXPECT_EQ(r.out, "  Usage:  snr <original.wav> <decoded.wav> [<max delay>]\n");
    }
  }
}

}  // namespace
#endif
