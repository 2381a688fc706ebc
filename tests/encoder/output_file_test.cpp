/*
 * Drives write_output and close_output on real files and checks when bytes reach the file and how
 * a failed write ends. The first test reads the file back while it is still open, so it sees just
 * what has left the buffer. The second expects a line on standard output and a ProcessExit of
 * status 1.
 */
#include "programs/ostrel/output_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "programs/common/fatal.h"
#include "test_support.h"

using namespace programs::ostrel;

// The stream leaves in the pieces the encoder's 4096-byte buffer always wrote: 4092 bytes once
// 4096 wait, the rest at close.
TEST(StreamOutputFile, WritesAsTheWritersBufferFlushed) {
  const std::string path = testing_support::temp_dir() + "/out.mp2";
  OutputFile out;
  out.file = std::fopen(path.c_str(), "wb");
  out.name = path;
  std::vector<uint8_t> bytes(9000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  write_output(out, bytes.data(), 4095);
  EXPECT_EQ(testing_support::read_file(path).size(), 0u);
  write_output(out, bytes.data() + 4095, 1);
  EXPECT_EQ(testing_support::read_file(path).size(), 4092u);
  // 4 bytes were still waiting and 4904 more make 4908: one further piece of 4092 goes out, which
  // gives 8184, and the last 816 wait for close_output.
  write_output(out, bytes.data() + 4096, bytes.size() - 4096);
  EXPECT_EQ(testing_support::read_file(path).size(), 8184u);
  close_output(out);
  EXPECT_EQ(testing_support::read_file(path), std::string(bytes.begin(), bytes.end()));
}

TEST(StreamOutputFile, WriteFailureIsFatal) {
  for (size_t n : {size_t{10}, size_t{5000}}) {  // at close, or at a write on the way
    OutputFile out;
    out.file = std::fopen("/dev/full", "wb");
    out.name = "/dev/full";
    std::vector<uint8_t> bytes(n, 0xAB);
    testing::internal::CaptureStdout();
    int status = 0;
    try {
      write_output(out, bytes.data(), n);
      close_output(out);
    } catch (const programs::ProcessExit& e) {
      status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not write '/dev/full'...\n");
    EXPECT_EQ(status, 1);
  }
}
