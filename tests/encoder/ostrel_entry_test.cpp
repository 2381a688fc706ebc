// The entry driven in-process, as a fuzz harness does: runs leave nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/common/fatal.h"
#include "programs/ostrel/ostrel.h"
#include "test_support.h"

using testing_support::make_wave;
using testing_support::read_file;
using testing_support::sine;
using testing_support::temp_dir;
using testing_support::write_file;

namespace {

// The strings are held by value in `args`, so the pointers in argv stay writable and valid for the
// whole call. A ProcessExit becomes a plain status, so both ways out reach the two Get calls
// below; a capture left open would make the next run's CaptureStdout fail.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status;
  try {
    status = programs::ostrel::run_ostrel(static_cast<int>(argv.size()), argv.data());
  } catch (const programs::ProcessExit& e) {
    status = e.status;
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return status;
}

}  // namespace

TEST(OstrelEntry, RepeatedRunsInOneProcessWriteIdenticalStreams) {
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 3000, 0.8, 6000)));
  // The length 20 is passed because the literal holds NUL bytes, which would otherwise end the
  // string. Its "data" chunk has no "fmt " before it, so a run on it ends with status 1.
  write_file(dir + "/bad.wav", std::string("RIFF\xff\xff\xff\xffWAVEdata\0\0\0\0", 20));
  for (const char* layer : {"-l1", "-l2"}) {
    for (const char* model : {"-Pm", "-Pa"}) {
      ASSERT_EQ(run({"ostrel", dir + "/in.wav", dir + "/a", layer, model, "-Mj", "-E"}), 0);
      // A failed run in between must not disturb the next one.
      EXPECT_EQ(run({"ostrel", dir + "/bad.wav", dir + "/c", layer}), 1);
      ASSERT_EQ(run({"ostrel", dir + "/in.wav", dir + "/b", layer, model, "-Mj", "-E"}), 0);
      EXPECT_EQ(read_file(dir + "/a"), read_file(dir + "/b")) << layer << model;
    }
  }
}
