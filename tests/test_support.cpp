/*
 * Runs programs with both outputs captured, manages scratch directories and builds sample data for
 * the tests. temp_dir enters each directory in a list shared with a listener, which is registered
 * during static initialization and empties the list at the end of every test, deleting the
 * directories unless the test failed. make_wave puts a header in front of what pcm_bytes produces,
 * and both write their numbers through put_le.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace testing_support {

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd) {
  int out_pipe[2], err_pipe[2];
  RunResult result;
  // Without pipes nothing is started and the status stays at its initial -1, which no finished
  // program can return.
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    // execv wants the program name as the first argument and a null pointer after the last.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; 127 is the shell's status for a command that cannot be run.
    // _exit skips the exit handlers and stdio buffers copied from the parent, which could
    // otherwise print test output twice.
    _exit(127);
  }
  // The parent must drop its copies of the write ends: a pipe reports its end only when no writer
  // is left, so the loop below would otherwise wait forever.
  close(out_pipe[1]);
  close(err_pipe[1]);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[65536];
  // Both pipes are drained together. Reading one to its end first could deadlock with a child
  // blocked on the other, full pipe.
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; the read that follows then returns 0 and
      // retires it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the entry can stay in the array.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 11 gives 139, for example.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

// The scratch directories of the running test.
std::vector<std::string>& scratch_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

// Removes a test's scratch directories when it ends without a failure.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) {
      // The error code overload keeps a directory that cannot be deleted from throwing out of the
      // listener.
      std::error_code ignored;
      for (const std::string& dir : scratch_dirs()) std::filesystem::remove_all(dir, ignored);
    }
    // Cleared after a failure too, or the next passing test would delete the directories kept for
    // the failed one.
    scratch_dirs().clear();
  }
};

// Every test binary links this file; the listener is in place before the tests run.
[[maybe_unused]] const bool cleaner_installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
  // The value is unused; it lets the initializer run the registration. Append gives ownership of
  // the listener to googletest.
  return true;
}();

}  // namespace

std::string temp_dir() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // There is no current test outside a running one. Names of parameterized tests contain slashes,
  // which would split the directory into levels.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string dir = std::filesystem::current_path().string() + "/tmp/" + name + "." +
                          std::to_string(getpid()) + "." + std::to_string(counter++);
  // A directory kept from an earlier failure can have the same name once process ids repeat.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  scratch_dirs().push_back(dir);
  return dir;
}

// A file that cannot be opened reads as an empty string, so callers that care must check for that.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string shared_path(const std::string& relative) {
  const std::string path = std::string(SHARED_DIR) + "/" + relative;
  return std::filesystem::exists(path) ? path : std::string();
}

std::vector<double> table_values(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // A word that is not a number goes in as 0, and a file that cannot be opened gives an empty
    // list.
    std::string field;
    while (fields >> field) values.push_back(std::strtod(field.c_str(), nullptr));
  }
  return values;
}

bool shared_data_required() { return std::getenv("CI") != nullptr; }

namespace {
// Lowest byte first: 0x1234 in two bytes becomes 34 12.
void put_le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string pcm_bytes(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) put_le(s, static_cast<uint16_t>(v), 2);
  return s;
}

std::string make_wave(int channels, int rate_hz, const std::vector<int16_t>& interleaved) {
  const std::string data = pcm_bytes(interleaved);
  std::string s = "RIFF";
  // The RIFF size leaves out its own 8 leading bytes, hence 36 of the 44 header bytes plus the
  // data.
  put_le(s, static_cast<uint32_t>(36 + data.size()), 4);
  s += "WAVEfmt ";
  put_le(s, 16, 4);
  put_le(s, 1, 2);
  put_le(s, channels, 2);
  put_le(s, rate_hz, 4);
  // Bytes per second, then bytes per sample frame: 176400 and 4 for 44.1 kHz stereo.
  put_le(s, rate_hz * channels * 2, 4);
  put_le(s, channels * 2, 2);
  put_le(s, 16, 2);
  s += "data";
  put_le(s, static_cast<uint32_t>(data.size()), 4);
  return s + data;
}

std::vector<int16_t> sine(int channels, int rate_hz, double frequency_hz, double amplitude,
                          std::size_t frames) {
  std::vector<int16_t> out;
  out.reserve(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    // An amplitude of 1 peaks at 32767, the largest that fits both signs; all channels get the
    // same value.
    const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency_hz * i / rate_hz);
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(std::lround(v)));
  }
  return out;
}

}  // namespace testing_support
