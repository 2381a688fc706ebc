#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "test_support.h"

namespace {

std::vector<std::string> cases(const std::string& kind) {
  std::vector<std::string> files;
  const std::filesystem::path dir = std::filesystem::path(SOURCE_DIR) / "tests/regressions" / kind;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void replay(const std::string& kind, int (*drive)(const uint8_t*, size_t)) {
  for (const std::string& file : cases(kind)) {
    SCOPED_TRACE(file);
    const std::string bytes = testing_support::read_file(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = drive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(status == 0 || status == 1) << status;
  }
}

}  // namespace

// Each file once crashed, hung or misread memory, or reaches a corner the fuzzers find poorly
// (sizes near 2^32, reserved header fields); every one must end with status 0 or 1.
TEST(Regressions, DecoderInputs) { replay("decoder", fuzzing::decode_bytes); }
TEST(Regressions, EncoderInputs) { replay("encoder", fuzzing::encode_bytes); }
