// The progress line's bytes, for counts a test stream cannot reach.
#include "programs/palvo/progress.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

TEST(Progress, LineIsTheFormattedCountAtEveryWidth) {
  const uint64_t numbers[] = {0, 7, 10, 99999, 100000, 999999, 1000000, 123456789012, UINT64_MAX};
  std::string expected;
  for (const uint64_t n : numbers) {
    char line[40];
    std::snprintf(line, sizeof line, "Frame:%6" PRIu64 "\r", n);
    expected += line;
  }
  testing::internal::CaptureStderr();
  programs::palvo::start_progress();
  for (const uint64_t n : numbers) programs::palvo::show_progress(n);
  programs::palvo::flush_progress();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
