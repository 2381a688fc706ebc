// palvo end to end on streams made elsewhere: the compliance set and the reference decodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

// Skips the 44-byte WAVE header and copies the rest as 16-bit samples in the host's byte order.
// The wave must hold at least 44 bytes, since the unsigned subtraction would wrap on a shorter
// one; callers compare the size first.
std::vector<int16_t> samples_of(const std::string& wave) {
  std::vector<int16_t> s((wave.size() - 44) / 2);
  std::memcpy(s.data(), wave.data() + 44, 2 * s.size());
  return s;
}

std::string summary(unsigned frames, unsigned samples) {
  return "total frames : " + std::to_string(frames) +
         "\ntotal samples: " + std::to_string(samples) + "\nfinished.\n";
}

}  // namespace

TEST(PalvoStreams, ComplianceStreamsDecodeWhole) {
  const std::string dir = shared_path("compliance/streams");
  REQUIRE_SHARED(dir);
  const struct {
    const char* name;
    int channels, rate_hz;
    unsigned frames, samples;
  } cases[] = {
      {"fl1.mp1", 2, 32000, 49, 18816},  {"fl2.mp1", 2, 44100, 49, 18816},
      {"fl3.mp1", 2, 48000, 49, 18816},  {"fl4.mp1", 1, 32000, 49, 18816},
      {"fl5.mp1", 2, 48000, 49, 18816},  {"fl6.mp1", 2, 44100, 49, 18816},
      {"fl7.mp1", 2, 44100, 63, 24192},  {"fl8.mp1", 2, 44100, 49, 18816},
      {"fl10.mp2", 2, 32000, 49, 56448}, {"fl11.mp2", 2, 44100, 49, 56448},
      {"fl12.mp2", 2, 48000, 49, 56448}, {"fl13.mp2", 1, 32000, 49, 56448},
      {"fl14.mp2", 2, 48000, 16, 18432}, {"fl15.mp2", 2, 48000, 16, 18432},
      {"fl16.mp2", 2, 48000, 63, 72576},
  };
  const std::string out_dir = temp_dir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = out_dir + "/" + c.name + ".wav";
    const RunResult r = run_program(PALVO_PATH, {dir + "/" + c.name, out});
    ASSERT_EQ(r.status, 0) << r.out;
    // Searched for rather than compared whole, because the banner, file names and stream specs
    // come before it.
    EXPECT_NE(r.out.find(summary(c.frames, c.samples)), std::string::npos) << r.out;
    const std::string wave = read_file(out);
    // Two bytes for each sample of each channel after the header: 44 + 2 * 2 * 18816 = 75308 for
    // fl1.mp1. This stays an ASSERT because the loops below index the samples by these counts.
    ASSERT_EQ(wave.size(), 44 + 2ull * c.channels * c.samples);
    // Byte 22 is the low byte of the header's channel count.
    EXPECT_EQ(static_cast<uint8_t>(wave[22]), c.channels);
    // A frame whose CRC failed would be replaced by silence; these signals never fall silent
    // for a whole frame, so every frame must carry sound.
    const std::vector<int16_t> s = samples_of(wave);
    const size_t per_frame = static_cast<size_t>(c.channels) * c.samples / c.frames;
    for (size_t f = 0; f < c.frames; ++f) {
      bool sound = false;
      // The scan of a frame stops at its first nonzero value, so one is enough to count as sound.
      for (size_t i = f * per_frame; i < (f + 1) * per_frame && !sound; ++i) sound = s[i] != 0;
      EXPECT_TRUE(sound) << "frame " << f << " is silent";
    }
  }
}

TEST(PalvoStreams, ReferenceDecodesMatchWithinOneStep) {
  REQUIRE_SHARED(shared_path("vectors"));
  REQUIRE_SHARED(shared_path("vectors/lsf"));
  const struct {
    const char* folder;
    const char* stream;
    const char* decode;
    // Adds -H to the command line; the reference decode named in the same row was made at half
    // rate too.
    bool half;
  } cases[] = {
      {"vectors", "enc_l2_s192_tone44.mp2", "dec_l2_s192_tone44", false},
      {"vectors", "enc_l2_j128_tone44_e.mp2", "dec_l2_j128_tone44_e", false},
      {"vectors", "enc_l1_j192_tone44.mpa", "dec_l1_j192_tone44", false},
      {"vectors", "enc_l2_m64_sweep48_pa.mp2", "dec_l2_m64_sweep48_pa", false},
      {"vectors", "enc_l1_s256_chirp32_pa_e.mpa", "dec_l1_s256_chirp32_pa_e", false},
      {"vectors", "enc_l2_s192_tone44.mp2", "dec_l2_s192_tone44_half", true},
      // MPEG-2 low sampling rates, from another encoder: every rate, mono and stereo.
      {"vectors/lsf", "l2_m8_speech16.mp2", "dec_l2_m8_speech16", false},
      {"vectors/lsf", "l2_s64_orchestra16.mp2", "dec_l2_s64_orchestra16", false},
      {"vectors/lsf", "l2_m32_speech22.mp2", "dec_l2_m32_speech22", false},
      {"vectors/lsf", "l2_s160_castanets22.mp2", "dec_l2_s160_castanets22", false},
      {"vectors/lsf", "l2_s96_acoustic24.mp2", "dec_l2_s96_acoustic24", false},
      {"vectors/lsf", "l2_m160_rock24.mp2", "dec_l2_m160_rock24", false},
      {"vectors/lsf", "l2_s16_sweep24.mp2", "dec_l2_s16_sweep24", false},
      {"vectors/lsf", "l2_s96_acoustic24.mp2", "dec_l2_s96_acoustic24_half", true},
  };
  const std::string out_dir = temp_dir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decode);
    const std::string dir = shared_path(c.folder);
    const std::string name = std::string(c.decode) + ".wav";
    const std::string out = out_dir + "/" + name;
    // Run in the vectors folder with the reference's relative input name; the output goes to
    // this test's folder, so only the output-file line of the expected console text changes.
    std::vector<std::string> args = {c.stream, out};
    if (c.half) args.push_back("-H");
    const RunResult r = run_program(PALVO_PATH, args, dir);
    ASSERT_EQ(r.status, 0);
    std::string expected_out = read_file(dir + "/" + c.decode + ".stdout");
    const std::string listed = "  output file: " + name + "\n";
    const size_t at = expected_out.find(listed);
    // Without the listed line, replace() would be given npos and throw, so the test stops here
    // first.
    ASSERT_NE(at, std::string::npos);
    expected_out.replace(at, listed.size(), "  output file: " + out + "\n");
    EXPECT_EQ(r.out, expected_out);
    const std::string ours = read_file(out), theirs = read_file(dir + "/" + name);
    ASSERT_EQ(ours.size(), theirs.size());
    // The headers have to agree byte for byte; only the samples get a tolerance.
    EXPECT_EQ(ours.substr(0, 44), theirs.substr(0, 44));
    const std::vector<int16_t> a = samples_of(ours), b = samples_of(theirs);
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      // Both samples are promoted to int before the subtraction, so even -32768 against 32767
      // cannot overflow. The first larger difference ends the test, which keeps a bad decode from
      // printing thousands of failures.
      ASSERT_LE(std::abs(a[i] - b[i]), 1) << "sample " << i;
      differ += a[i] != b[i];
    }
    // Off-by-one samples may make up at most one in a thousand: 50000 samples allow 50 of them,
    // and fewer than 1000 samples allow none.
    EXPECT_LT(differ, a.size() / 1000 + 1);
  }
}
