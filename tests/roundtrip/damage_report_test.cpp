// palvo tells the damage it decoded through: after the summary, a line for the frames whose CRC
// failed, one for a last frame cut short, one for each change of sampling rate or channel
// count; status 0, and the same lines with worker threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#if defined(OSTREL_PATH) && defined(PALVO_PATH)

namespace {

// ostrel's stream of `frames` Layer II frames of a tone, without its closing zero byte.
std::string encode(const std::string& dir, int channels, int rate, int frames,
                   std::vector<std::string> options) {
  write_file(dir + "/in.wav",
             make_wave(channels, rate, sine(channels, rate, 440, 0.5, 1152 * frames)));
  options.insert(options.begin(), {"in.wav", "s.mp2"});
  EXPECT_EQ(run_program(OSTREL_PATH, options, dir).status, 0);
  std::string s = read_file(dir + "/s.mp2");
  s.pop_back();
  return s;
}

// The console after "finished.".
std::string summary_tail(const std::string& out) {
  const std::size_t at = out.find("finished.\n");
  return at == std::string::npos ? out : out.substr(at + 10);
}

}  // namespace

TEST(DamageReport, EachKindOfDamageHasItsLine) {
  const std::string dir = temp_dir();
  std::string crc = encode(dir, 2, 48000, 10, {"-E"});  // 576-byte frames
  for (int f : {2, 5, 6}) crc[576 * f + 4] ^= 0x5A;
  const std::string clean = encode(dir, 2, 48000, 10, {});
  const std::string cut = clean.substr(0, 576 * 9 + 100);
  const std::string at44 = encode(dir, 2, 44100, 4, {});
  const std::string mono = encode(dir, 1, 48000, 3, {"-B96"});
  const struct {
    const char* name;
    std::string stream;
    const char* raw;   // after "finished." with -R
    const char* wave;  // with a WAVE file
  } cases[] = {
      {"CRC failures", crc, "  3 frames with CRC errors replaced by silence\n", nullptr},
      {"cut short", cut, "  last frame cut short by the end of the input: 476 bytes missing\n",
       nullptr},
      {"rate change", at44 + clean,
       "  sampling rate changes from 44100 Hz to 48000 Hz at frame 4\n",
       "  sampling rate changes from 44100 Hz to 48000 Hz at frame 4 (the WAVE header keeps 44100 "
       "Hz)\n"},
      {"channel change", clean + mono + clean,
       "  channel count changes from 2 to 1 at frame 10\n"
       "  channel count changes from 1 to 2 at frame 13\n",
       "  channel count changes from 2 to 1 at frame 10 (the WAVE header keeps 2)\n"
       "  channel count changes from 1 to 2 at frame 13 (the WAVE header keeps 2)\n"},
      {"clean", clean, "", nullptr},
  };
  for (const auto& c : cases) {
    write_file(dir + "/d.mp2", c.stream);
    for (const char* threads : {"-T1", "-T3"}) {
      const RunResult raw = run_program(PALVO_PATH, {"d.mp2", "d.raw", "-R", threads}, dir);
      EXPECT_EQ(raw.status, 0) << c.name;
      EXPECT_EQ(summary_tail(raw.out), c.raw) << c.name << " " << threads;
      const RunResult wave = run_program(PALVO_PATH, {"d.mp2", "d.wav", threads}, dir);
      EXPECT_EQ(summary_tail(wave.out), c.wave ? c.wave : c.raw) << c.name << " " << threads;
    }
  }
}

#endif
