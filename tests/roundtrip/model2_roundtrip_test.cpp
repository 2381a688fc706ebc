// End to end with psychoacoustic model 2 (-Pa): reference encodes byte for byte, and encodes of
// every layer, mode and rate that decode back close to their input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#ifdef OSTREL_PATH
namespace {

struct Vector {
  const char* input;
  const char* output;
  std::vector<std::string> options;
};

// Encodes each reference input in a scratch folder under the same relative names the
// reference run used, so that standard output compares as well.
TEST(Model2Vectors, ReferenceEncodesByteForByte) {
  if (shared_path("vectors").empty()) GTEST_SKIP() << "no shared vectors";
  const Vector vectors[] = {
      {"sweep_48k_mono.wav", "enc_l2_m64_sweep48_pa.mp2", {"-l2", "-B64", "-Pa"}},
      {"chirp_32k_st.wav", "enc_l1_s256_chirp32_pa_e.mpa", {"-l1", "-Ms", "-B256", "-Pa", "-E"}},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.output);
    const std::string dir = temp_dir();
    write_file(dir + "/" + v.input, read_file(shared_path(std::string("vectors/") + v.input)));
    std::vector<std::string> args = {v.input, v.output};
    args.insert(args.end(), v.options.begin(), v.options.end());
    const RunResult run = run_program(OSTREL_PATH, args, dir);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string stem = std::string(v.output).substr(0, std::string(v.output).rfind('.'));
    EXPECT_EQ(run.out, read_file(shared_path("vectors/" + stem + ".stdout")));
    const std::string ours = read_file(dir + "/" + v.output);
    const std::string reference = read_file(shared_path(std::string("vectors/") + v.output));
    ASSERT_EQ(ours.size(), reference.size());
    std::size_t first_difference = 0;
    while (first_difference < ours.size() && ours[first_difference] == reference[first_difference])
      ++first_difference;
    EXPECT_EQ(first_difference, ours.size()) << "streams part at byte " << first_difference;
  }
}

#if defined(PALVO_PATH) && defined(SNR_PATH)

double measured_snr(const std::string& original, const std::string& decoded) {
  const RunResult run = run_program(SNR_PATH, {original, decoded});
  double snr = -1000;
  if (run.status != 0 || std::sscanf(run.out.c_str(), "SNR %lf", &snr) != 1)
    ADD_FAILURE() << run.out << run.err;
  return snr;
}

// A tone pair per channel (different on the right) through every layer, mode and rate.
TEST(Model2Roundtrip, EveryLayerModeAndRateDecodesCloseToInput) {
  struct Setting {
    const char* layer;
    const char* bitrate;  // for two channels; single channel uses half
    double min_snr_db;
  };
  const Setting layers[] = {{"-l1", "384", 20.0}, {"-l2", "192", 20.0}};
  const char* modes[] = {"-Ms", "-Mj", "-Md", "-Mm"};
  const int rates[] = {44100, 48000, 32000};
  for (const Setting& layer : layers)
    for (const char* mode : modes)
      for (int rate : rates) {
        const bool mono = std::string(mode) == "-Mm";
        const int channels = mono ? 1 : 2;
        SCOPED_TRACE(std::string(layer.layer) + " " + mode + " " + std::to_string(rate));
        const std::size_t frames = rate / 4 + 17;
        std::vector<int16_t> left = sine(1, rate, 440.0, 0.4, frames);
        const std::vector<int16_t> high = sine(1, rate, 3100.0, 0.2, frames);
        const std::vector<int16_t> right = sine(1, rate, 1000.0, 0.5, frames);
        std::vector<int16_t> pcm;
        for (std::size_t i = 0; i < frames; ++i) {
          pcm.push_back(static_cast<int16_t>(left[i] + high[i]));
          if (!mono) pcm.push_back(right[i]);
        }
        const std::string dir = temp_dir();
        write_file(dir + "/in.wav", make_wave(channels, rate, pcm));
        const std::string bitrate = mono ? std::to_string(std::stoi(layer.bitrate) / 2)
                                         : std::string(layer.bitrate);
        const RunResult enc = run_program(
            OSTREL_PATH, {"in.wav", "out.mpg", layer.layer, mode, "-Pa", "-B" + bitrate}, dir);
        ASSERT_EQ(enc.status, 0) << enc.out << enc.err;
        const RunResult dec = run_program(PALVO_PATH, {"out.mpg", "dec.wav"}, dir);
        ASSERT_EQ(dec.status, 0) << dec.out << dec.err;
        EXPECT_GT(measured_snr(dir + "/in.wav", dir + "/dec.wav"), layer.min_snr_db);
      }
}

#endif
}  // namespace
#endif
