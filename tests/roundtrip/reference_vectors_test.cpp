// ostrel against the reference encodes in the shared vectors folder: every byte of the stream and
// of standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

struct Vector {
  const char* input;
  const char* output;
  std::vector<std::string> options;
};

// First differing byte, for a message that points at the frame to look at.
std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "identical";
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(want.size()) +
         " (got " + std::to_string(got.size()) + " bytes)";
}

[[maybe_unused]] void check_vector(const std::string& ostrel, const Vector& v) {
  SCOPED_TRACE(v.output);
  // Run where the input sits under its own name, as the reference runs were made, so the names
  // in the settings block match too.
  const std::string dir = temp_dir();
  write_file(dir + "/" + v.input, read_file(shared_path(std::string("vectors/") + v.input)));
  std::vector<std::string> args = {v.input, v.output};
  args.insert(args.end(), v.options.begin(), v.options.end());
  const RunResult run = run_program(ostrel, args, dir);
  EXPECT_EQ(run.status, 0);

  const std::string name = v.output;
  const std::string stem = name.substr(0, name.rfind('.'));
  EXPECT_EQ(run.out, read_file(shared_path("vectors/" + stem + ".stdout")));
  const std::string got = read_file(dir + "/" + v.output);
  const std::string want = read_file(shared_path("vectors/" + name));
  EXPECT_TRUE(got == want) << first_difference(got, want);
}

}  // namespace

class ReferenceVectors : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_SHARED(shared_path("vectors/README.md")); }
};

TEST_F(ReferenceVectors, Model1EncodesAreBitExact) {
  const Vector vectors[] = {
      {"tone_noise_44k_st.wav", "enc_l2_s192_tone44.mp2", {"-l2", "-Ms", "-B192"}},
      {"tone_noise_44k_st.wav", "enc_l2_j128_tone44_e.mp2", {"-l2", "-Mj", "-B128", "-E"}},
      {"tone_noise_44k_st.wav", "enc_l1_j192_tone44.mpa", {"-l1", "-Mj", "-B192"}},
  };
  for (const Vector& v : vectors) check_vector(OSTREL_PATH, v);
}

TEST_F(ReferenceVectors, Model2EncodesAreBitExact) {
  const Vector vectors[] = {
      {"sweep_48k_mono.wav", "enc_l2_m64_sweep48_pa.mp2", {"-l2", "-B64", "-Pa"}},
      {"chirp_32k_st.wav", "enc_l1_s256_chirp32_pa_e.mpa", {"-l1", "-Ms", "-B256", "-Pa", "-E"}},
  };
  for (const Vector& v : vectors) check_vector(OSTREL_PATH, v);
}
