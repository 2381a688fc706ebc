// ostrel then palvo on generated signals: the decoded signal must match the input within a
// signal-to-noise floor per setting, after the codec's delay, with the exact output length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#if defined(OSTREL_PATH) && defined(PALVO_PATH)

namespace {

constexpr int MAX_DELAY = 1500;  // sample frames; the filterbanks delay by well under that

// Left: 440 Hz and 3.1 kHz; right: 1 kHz and a slow 6 kHz component, so the channels differ.
std::vector<int16_t> test_signal(int channels, int rate_hz, size_t frames) {
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate_hz;
    const double left = 0.3 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 3100 * t);
    const double right =
        0.25 * std::sin(2 * M_PI * 1000 * t) + 0.05 * std::sin(2 * M_PI * 6000 * t);
    s[i * channels] = static_cast<int16_t>(std::lround(32767 * left));
    if (channels == 2) s[i * channels + 1] = static_cast<int16_t>(std::lround(32767 * right));
  }
  return s;
}

// Sweeps from 100 Hz to 15 kHz, up on the left and down on the right, to reach every subband.
std::vector<int16_t> sweep_signal(int channels, int rate_hz, size_t frames) {
  std::vector<int16_t> s(frames * channels);
  const double seconds = static_cast<double>(frames) / rate_hz, k = std::log(150.0);
  auto phase = [&](double t) {
    return 2 * M_PI * 100 * seconds / k * (std::exp(k * t / seconds) - 1);
  };
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate_hz;
    s[i * channels] = static_cast<int16_t>(std::lround(0.4 * 32767 * std::sin(phase(t))));
    if (channels == 2)
      s[i * channels + 1] =
          static_cast<int16_t>(std::lround(0.3 * 32767 * std::sin(phase(seconds - t))));
  }
  return s;
}

std::vector<int16_t> samples_of(const std::string& wave) {
  std::vector<int16_t> s(wave.size() > 44 ? (wave.size() - 44) / 2 : 0);
  if (!s.empty()) std::memcpy(s.data(), wave.data() + 44, 2 * s.size());
  return s;
}

// SNR in dB of `decoded` delayed by `delay` frames against `input`, skipping the edges.
double snr_db(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded, int channels,
              int delay, size_t from, size_t to) {
  double signal = 0, noise = 0;
  for (size_t i = from * channels; i < to * channels; ++i) {
    const double x = input[i], e = x - decoded[i + delay * channels];
    signal += x * x;
    noise += e * e;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

int best_delay(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded, int channels,
               size_t from, int max_delay) {
  int best = 0;
  double best_snr = -1e9;
  for (int d = 0; d <= max_delay; ++d) {
    const double s = snr_db(input, decoded, channels, d, from, from + 2048);
    if (s > best_snr) best_snr = s, best = d;
  }
  return best;
}

struct Case {
  const char* options;
  int layer, channels, rate_hz;
  bool sweep;
  double floor_db;  // a window of 8 dB above it holds the measured value
};

// Encodes each case's signal from a WAVE file, decodes it with palvo and checks the delay, the
// exact length and the SNR window.
// The delay is sought up to max_delay frames: the tones repeat every 800 samples at 16 kHz.
template <std::size_t N>
void check_round_trips(const Case (&cases)[N], int max_delay = MAX_DELAY) {
  const std::string dir = temp_dir();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const size_t per_frame = c.layer == 1 ? 384 : 1152;
    const size_t frames = c.rate_hz / 2 + 3 * n;  // half a second, off frame multiples
    const std::vector<int16_t> input =
        (c.sweep ? sweep_signal : test_signal)(c.channels, c.rate_hz, frames);
    const std::string in = dir + "/in" + std::to_string(n) + ".wav";
    const std::string coded =
        dir + "/coded" + std::to_string(n) + ".mp" + (c.layer == 1 ? "a" : "2");
    const std::string out = dir + "/out" + std::to_string(n) + ".wav";
    ++n;
    write_file(in, make_wave(c.channels, c.rate_hz, input));
    std::vector<std::string> args = {in, coded};
    std::istringstream options(c.options);
    for (std::string option; options >> option;) args.push_back(option);
    args.push_back("-S" + std::to_string(c.rate_hz));
    const RunResult enc = run_program(OSTREL_PATH, args);
    ASSERT_EQ(enc.status, 0) << enc.out << enc.err;
    const RunResult dec = run_program(PALVO_PATH, {coded, out});
    ASSERT_EQ(dec.status, 0) << dec.out;
    const std::vector<int16_t> decoded = samples_of(read_file(out));
    const size_t coded_frames = (frames + per_frame - 1) / per_frame;
    ASSERT_EQ(decoded.size(), coded_frames * per_frame * c.channels);
    const int delay = best_delay(input, decoded, c.channels, 4096, max_delay);
    const double snr = snr_db(input, decoded, c.channels, delay, 2048, frames - MAX_DELAY);
    // Analysis and synthesis delay 481 samples; Layer I's carried-over 64 add to that.
    EXPECT_EQ(delay, c.layer == 1 ? 545 : 481);
    EXPECT_GE(snr, c.floor_db);
    EXPECT_LE(snr, c.floor_db + 8) << "far above its floor: has the coding changed?";
  }
}

}  // namespace

TEST(CodecRoundTrip, DecodedSignalMatchesInput) {
  // Floors a little under the measured values (tones are easy to code, so they sit high;
  // the sweeps reach every coded subband; joint stereo at low rates codes the upper subbands
  // of both channels as one, which costs the right channel its own detail).
  const Case cases[] = {
      {"-l2 -Ms -B192", 2, 2, 44100, false, 74},    {"-l2 -Mj -B128", 2, 2, 44100, false, 66},
      {"-l2 -Md -B256 -E", 2, 2, 48000, false, 73}, {"-l2 -Mm -B64", 2, 1, 32000, false, 64},
      {"-l2 -Mm -B96 -Pa", 2, 1, 48000, false, 70}, {"-l2 -Ms -B384 -Pa", 2, 2, 32000, false, 76},
      {"-l1 -Ms -B384", 1, 2, 44100, false, 60},    {"-l1 -Mj -B256 -E", 1, 2, 48000, false, 55},
      {"-l1 -Mm -B128", 1, 1, 32000, false, 52},    {"-l1 -Md -B448 -Pa", 1, 2, 32000, false, 48},
      {"-l2 -Ms -B192", 2, 2, 44100, true, 48},     {"-l2 -Mj -B112", 2, 2, 48000, true, 42},
      {"-l2 -Mm -B128 -Pa", 2, 1, 32000, true, 50}, {"-l1 -Mj -B384", 1, 2, 48000, true, 52},
      {"-l2 -Mm -B32", 2, 1, 32000, false, 40},     {"-l2 -Mm -B48", 2, 1, 48000, false, 49},
      {"-l2 -Mj -B64", 2, 2, 32000, false, 16},     {"-l2 -Mj -B96", 2, 2, 48000, false, 16},
      {"-l1 -Mj -B128", 1, 2, 44100, true, 55},
  };
  check_round_trips(cases);
}

// The low sampling rates: every rate, layer and mode, both models, CRC on and off, over the
// bitrates of the rates' own rows (8 kbps single channel included).
TEST(CodecRoundTrip, LowSamplingRates) {
  // Layer II two-channel streams stop near 37 dB (32 at 16 kHz) at any bitrate: the right
  // channel's 6 kHz tone lies in subbands 11..29, which the low rates' table codes with at most
  // 9 levels.
  const Case cases[] = {
      {"-l2 -Ms -B160", 2, 2, 22050, false, 33},
      {"-l2 -Mj -B64 -Pa -E", 2, 2, 22050, false, 33},
      {"-l2 -Md -B144 -E", 2, 2, 22050, false, 33},
      {"-l2 -Mm -B48 -Pa", 2, 1, 22050, false, 51},
      {"-l2 -Mm -B16 -Pa", 2, 1, 22050, false, 31},
      {"-l1 -Ms -B256 -E", 1, 2, 22050, false, 74},
      {"-l1 -Mj -B128 -Pa", 1, 2, 22050, false, 63},
      {"-l1 -Md -B176", 1, 2, 22050, false, 69},
      {"-l1 -Mm -B64 -Pa -E", 1, 1, 22050, false, 67},
      {"-l2 -Ms -B112 -Pa -E", 2, 2, 24000, false, 34},
      {"-l2 -Mj -B80", 2, 2, 24000, false, 34},
      {"-l2 -Md -B160 -Pa", 2, 2, 24000, false, 34},
      {"-l2 -Mm -B32 -E", 2, 1, 24000, false, 49},
      {"-l1 -Ms -B192 -Pa", 1, 2, 24000, false, 67},
      {"-l1 -Mj -B224 -E", 1, 2, 24000, false, 68},
      {"-l1 -Md -B256 -Pa -E", 1, 2, 24000, false, 74},
      {"-l1 -Mm -B32", 1, 1, 24000, false, 36},
      {"-l2 -Ms -B96", 2, 2, 16000, false, 29},
      {"-l2 -Mj -B40 -Pa -E", 2, 2, 16000, false, 29},
      {"-l2 -Md -B64 -E", 2, 2, 16000, false, 29},
      {"-l2 -Mm -B24 -Pa", 2, 1, 16000, false, 27},
      {"-l2 -Mm -B8", 2, 1, 16000, false, 20},
      {"-l1 -Ms -B144 -E", 1, 2, 16000, false, 76},
      {"-l1 -Mj -B96 -Pa", 1, 2, 16000, false, 51},
      {"-l1 -Md -B160", 1, 2, 16000, false, 76},
      {"-l1 -Mm -B48 -Pa -E", 1, 1, 16000, false, 42},
  };
  check_round_trips(cases, 700);
}

TEST(CodecRoundTrip, OutputLengthIsWholeFrames) {
  const std::string dir = temp_dir();
  for (int layer : {1, 2}) {
    const size_t per_frame = layer == 1 ? 384 : 1152;
    for (size_t frames :
         {size_t{0}, size_t{1}, per_frame - 1, per_frame, per_frame + 1, 3 * per_frame - 2}) {
      SCOPED_TRACE("layer " + std::to_string(layer) + ", " + std::to_string(frames) + " frames");
      const std::string in = dir + "/in.wav", coded = dir + "/coded.mpx", out = dir + "/out.raw";
      write_file(in, make_wave(2, 48000, test_signal(2, 48000, frames)));
      const RunResult enc =
          run_program(OSTREL_PATH, {in, coded, "-l" + std::to_string(layer), "-S48000"});
      ASSERT_EQ(enc.status, 0) << enc.out;
      std::remove(out.c_str());
      const RunResult dec = run_program(PALVO_PATH, {coded, out, "-r"});
      const size_t coded_frames = (frames + per_frame - 1) / per_frame;
      // No samples, no frame: status 1 and no output file.
      ASSERT_EQ(dec.status, coded_frames ? 0 : 1) << dec.out;
      if (coded_frames)
        EXPECT_EQ(read_file(out).size(), coded_frames * per_frame * 2 * 2);
      else
        EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

#endif
