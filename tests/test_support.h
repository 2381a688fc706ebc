// Helpers shared by every test binary: running the real programs, temporary files, WAVE data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs `program` with `args` (no shell), in `cwd` when given, with standard input empty.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = "");

// A fresh empty directory for the current test under the build tree; removed when the test
// passes (or is skipped), kept when it fails.
std::string temp_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Path below the shared test data folder beside the clone; empty when it is absent.
std::string shared_path(const std::string& relative);

// The numbers of a shared table file in order, as doubles, skipping its "#" comment lines.
std::vector<double> table_values(const std::string& path);

// A clone on its own has no shared data, but a CI run (the environment variable CI set) must.
bool shared_data_required();

// A canonical 44-byte-header RIFF WAVE image of interleaved 16-bit samples.
std::string make_wave(int channels, int rate_hz, const std::vector<int16_t>& interleaved);

// Little-endian byte image of 16-bit samples (headerless PCM).
std::string pcm_bytes(const std::vector<int16_t>& samples);

// Interleaved 16-bit samples of a sine of `frequency_hz` and `amplitude` (0..1 of full scale).
std::vector<int16_t> sine(int channels, int rate_hz, double frequency_hz, double amplitude,
                          std::size_t frames);

}  // namespace testing_support

// Ends the current test when `path` (from shared_path) is empty: skipped, or failed under CI.
#define REQUIRE_SHARED(path)                                                   \
  do {                                                                         \
    if ((path).empty()) {                                                      \
      if (testing_support::shared_data_required())                             \
        FAIL() << "shared test data missing beside the clone: " << SHARED_DIR; \
      GTEST_SKIP() << "shared test data absent beside the clone";              \
    }                                                                          \
  } while (0)
