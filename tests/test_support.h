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

// A fresh empty directory for the current test, removed by nobody (under the build tree).
std::string temp_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Path below the shared test data folder beside the clone; empty when the folder is absent.
std::string shared_path(const std::string& relative);

// A canonical 44-byte-header RIFF WAVE image of interleaved 16-bit samples.
std::string make_wave(int channels, int rate_hz, const std::vector<int16_t>& interleaved);

// Little-endian byte image of 16-bit samples (headerless PCM).
std::string pcm_bytes(const std::vector<int16_t>& samples);

// Interleaved 16-bit samples of a sine of `frequency_hz` and `amplitude` (0..1 of full scale).
std::vector<int16_t> sine(int channels, int rate_hz, double frequency_hz, double amplitude,
                          std::size_t frames);

}  // namespace testing_support
