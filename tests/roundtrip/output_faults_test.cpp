// Both executables when their output fails or cannot be repositioned: a full device ends the
// run with "Could not write" and status 1 before any summary; a pipe is no failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

using namespace testing_support;

#if defined(OSTREL_PATH) && defined(PALVO_PATH)

namespace {

const std::string FULL = "/dev/full";
const std::string WRITE_FAILED = "Could not write '/dev/full'...\n";

int progress_lines(const std::string& err) {
  return static_cast<int>(std::count(err.begin(), err.end(), '\r'));
}

uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A stereo 44.1 kHz Layer II stream of `frames` frames at 192 kbps, written by ostrel.
std::string encoded_stream(const std::string& dir, int frames) {
  write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.3, 1152 * frames)));
  const RunResult r = run_program(OSTREL_PATH, {"in.wav", "in.mp2"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  return dir + "/in.mp2";
}

}  // namespace

TEST(OutputFaults, EncoderStopsAtTheFirstFailedWrite) {
  if (!file_exists(FULL)) GTEST_SKIP() << FULL << " is missing";
  const std::string dir = temp_dir();
  // 1152 sample frames fail at close; 60 times that fail at the first flush of the 4 KiB
  // buffer, after about 20 Layer I (209 bytes) or 7 Layer II (627 bytes) frames.
  const std::pair<const char*, int> layers[] = {{"-l1", 21}, {"-l2", 8}};
  for (int frames : {1, 60})
    for (const auto& [layer, first_flush] : layers) {
      write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.3, 1152 * frames)));
      const RunResult r = run_program(OSTREL_PATH, {"in.wav", FULL, layer}, dir);
      SCOPED_TRACE(std::to_string(frames) + layer);
      EXPECT_EQ(r.status, 1);
      ASSERT_GE(r.out.size(), WRITE_FAILED.size());
      EXPECT_EQ(r.out.substr(r.out.size() - WRITE_FAILED.size()), WRITE_FAILED);
      EXPECT_EQ(r.out.find("total frames"), std::string::npos);
      if (frames > 1) {
        EXPECT_LE(progress_lines(r.err), first_flush) << "went on after the failure";
      }
    }
}

TEST(OutputFaults, DecoderStopsAtTheFirstFailedWriteOfEveryOutputForm) {
  if (!file_exists(FULL)) GTEST_SKIP() << FULL << " is missing";
  const std::string dir = temp_dir();
  const std::string small = encoded_stream(dir, 2);  // fails at the final flush
  std::rename(small.c_str(), (dir + "/small.mp2").c_str());
  const std::string large = encoded_stream(dir, 60);  // fails at the first 64 KiB write
  write_file(dir + "/empty.mp2", "");
  struct Case {
    std::string input;
    std::vector<std::string> options;
    int max_frames;  // progress lines allowed before the run ends
  } cases[] = {
      {"small.mp2", {}, 2}, {"small.mp2", {"-r"}, 2}, {"small.mp2", {"-h"}, 2},
      {"in.mp2", {}, 20},   {"in.mp2", {"-r"}, 20},   {"in.mp2", {"-h"}, 35},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {c.input, FULL};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = run_program(PALVO_PATH, args, dir);
    SCOPED_TRACE(c.input + (c.options.empty() ? "" : " " + c.options[0]));
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), WRITE_FAILED.size());
    EXPECT_EQ(r.out.substr(r.out.size() - WRITE_FAILED.size()), WRITE_FAILED);
    EXPECT_EQ(r.out.find("total frames"), std::string::npos);
    EXPECT_LE(progress_lines(r.err), c.max_frames);
  }
  // A stream without frames opens no output, so no write can fail: its own message ends it.
  for (const char* option : {"-w", "-r"}) {
    const RunResult r = run_program(PALVO_PATH, {"empty.mp2", FULL, option}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("No Layer I or II frame found in 'empty.mp2'...\n")) << r.out;
  }
}

// palvo in.mp2 /dev/stdout | ...: the pipe holds the WAVE image alone, with open-ended sizes
// and every sample; the console lines go to standard error.
TEST(OutputFaults, DecoderWaveIntoAPipeKeepsOpenEndedSizes) {
  const std::string dir = temp_dir();
  encoded_stream(dir, 30);
  const RunResult file = run_program(PALVO_PATH, {"in.mp2", "out.wav"}, dir);
  ASSERT_EQ(file.status, 0);
  const std::string wave = read_file(dir + "/out.wav");
  ASSERT_EQ(wave.size(), 44u + 30u * 1152u * 4u);

  const RunResult piped = run_program(PALVO_PATH, {"in.mp2", "/dev/stdout"}, dir);
  EXPECT_EQ(piped.status, 0);
  ASSERT_EQ(piped.out.size(), wave.size());
  EXPECT_EQ(piped.out.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(piped.out, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32(piped.out, 40), 0xFFFFFFFFu);
  EXPECT_EQ(piped.out.substr(8, 32), wave.substr(8, 32));  // the format fields of the first frame
  EXPECT_EQ(piped.out.substr(44), wave.substr(44));
  EXPECT_EQ(piped.err.rfind("palvo ver1.0\n", 0), 0u) << piped.err;
  EXPECT_TRUE(piped.err.ends_with("total frames : 30\ntotal samples: 34560\nfinished.\n"));
}

// The encoder never repositions its output: a named pipe receives the same stream as a file.
TEST(OutputFaults, EncoderIntoANamedPipe) {
  const std::string dir = temp_dir();
  write_file(dir + "/in.wav", make_wave(2, 44100, sine(2, 44100, 440, 0.3, 1152 * 20)));
  ASSERT_EQ(run_program(OSTREL_PATH, {"in.wav", "file.mp2"}, dir).status, 0);
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_file(dir + "/pipe"); });
  const RunResult r = run_program(OSTREL_PATH, {"in.wav", "pipe"}, dir);
  // Should ostrel have ended without opening the pipe, release the reader waiting for it.
  const int unblock = open((dir + "/pipe").c_str(), O_WRONLY | O_NONBLOCK);
  if (unblock >= 0) close(unblock);
  reader.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(received, read_file(dir + "/file.mp2"));
}

#endif
