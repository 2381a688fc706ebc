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
  std::string text;
  for (const uint64_t n : numbers) programs::palvo::append_progress_line(text, n);
  EXPECT_EQ(text, expected);
}

}  // namespace
