// Inputs longer than 32-bit counts can follow: headerless PCM is read to its end, and the
// counters behind the summary do not wrap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "encoder/frame_loop.h"
#include "programs/ostrel/command_line.h"
#include "programs/ostrel/pcm_input.h"
#include "test_support.h"

using namespace encoder;
using namespace programs::ostrel;
using testing_support::pcm_bytes;
using testing_support::temp_dir;
using testing_support::write_file;

TEST(LongInput, CountsBeyondThirtyTwoBitsReadWholeBlocks) {
  // Counts a 32-bit samples_left would truncate to 0, 1 and 2^32 - 1.
  for (const uint64_t count :
       {uint64_t{1} << 32, (uint64_t{1} << 32) + 1, uint64_t{0x1FFFFFFFF}, UNLIMITED_SAMPLES}) {
    const std::string path = temp_dir() + "/in.raw";
    std::vector<int16_t> values(3 * 2304);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i * 7);
    write_file(path, pcm_bytes(values));
    auto input = std::make_unique<PcmInput>();
    ASSERT_TRUE(open_pcm_input(*input, path.c_str()));
    std::vector<int16_t> block(2304);
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_EQ(read_sample_block(*input, block.data(), 2304, count), 2304) << count;
      EXPECT_EQ(block[2303], values[frame * 2304 + 2303]);
    }
    EXPECT_EQ(input->samples_left, count - 3 * 2304);
    EXPECT_EQ(read_sample_block(*input, block.data(), 2304, count), 0);  // the file's end
  }
}
