#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

using namespace testing_support;

namespace {

#if defined(OSTREL_PATH) && defined(PALVO_PATH) && defined(SNR_PATH) && defined(MAKE_SAMPLE_PATH)
// `make demo` runs the whole job: every stream it makes decodes to the sample's length and a
// sane SNR after the codec delay (a broken stage in either program drops it far below).
TEST(Demo, RoundTripsTheBuiltInSample) {
  const std::string out = temp_dir();
  const RunResult r =
      run_program("/bin/bash", {std::string(SOURCE_DIR) + "/tools/demo.sh", BUILD_DIR, out});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  int rows = 0;
  std::size_t at = r.out.find("\nsample");
  while (at != std::string::npos) {
    const std::size_t end = r.out.find('\n', at + 1);
    const std::string row = r.out.substr(at + 1, end - at - 1);
    // name, the ostrel settings (several words), then eight numeric columns.
    std::istringstream words(row);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    ASSERT_GE(w.size(), 9u) << row;
    const std::string name = w[0];
    const std::size_t n = w.size();
    const int frames = std::stoi(w[n - 8]), decoded = std::stoi(w[n - 5]),
              delay = std::stoi(w[n - 4]);
    const double snr = std::stod(w[n - 3]);
    SCOPED_TRACE(row);
    const bool layer1 = name.ends_with(".mpa"), low_rate = name.ends_with("-24k.mp2");
    // 3 s at 44.1 kHz (or 24 kHz), the last frame part-filled
    EXPECT_EQ(frames, low_rate ? 63 : layer1 ? 345 : 115);
    EXPECT_EQ(decoded, 44 + 4 * frames * (layer1 ? 384 : 1152));
    EXPECT_EQ(delay, layer1 ? 545 : 481);
    EXPECT_GT(snr, 10.0);
    EXPECT_LT(snr, 40.0);
    ++rows;
    at = r.out.find("\nsample", end);
  }
  EXPECT_EQ(rows, 5) << r.out;
}
#endif

}  // namespace
