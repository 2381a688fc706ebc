/*
 * Runs the decoder program's entry inside the test process: the stream goes to a file, the entry
 * is called with a built argument list, and status, captured text, counters and output samples are
 * gathered into one result.
 */
#include "decode_in_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "programs/common/fatal.h"
#include "programs/palvo/frame_loop.h"
#include "programs/palvo/palvo.h"
#include "test_support.h"

namespace decode_in_process {

Decoded decode(const std::string& dir, const std::string& stream,
               const std::vector<std::string>& options) {
  testing_support::write_file(dir + "/in.mp2", stream);
  std::remove((dir + "/out.pcm").c_str());  // a run without frames leaves none
  std::vector<std::string> args = {"palvo", dir + "/in.mp2", dir + "/out.pcm", "-r"};
  args.insert(args.end(), options.begin(), options.end());
  // The pointers refer to the strings in `args`, so that list must be complete before they are
  // taken.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Decoded d;
  auto run = std::make_unique<programs::palvo::DecoderRun>();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    d.status = programs::palvo::run_palvo(*run, static_cast<int>(argv.size()), argv.data());
  } catch (const programs::ProcessExit& e) {
    // An exit arrives as an exception, so the captures are still ended and the counters still
    // read.
    d.status = e.status;
  }
  d.out = ::testing::internal::GetCapturedStdout();
  d.err = ::testing::internal::GetCapturedStderr();
  d.frames = run->frames_found;
  d.crc_failures = run->damage.crc_failures;
  d.samples = run->writer.samples_written;
  d.pcm = testing_support::read_file(dir + "/out.pcm");
  return d;
}

}  // namespace decode_in_process
