// Running out of memory ends either program the same way: "Not enough memory...\n" on standard
// output and status 1. Blocks come through alloc_zeroed, the programs' runs through make_owned.
#include "format/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "format/fatal.h"

// The sanitizer build hands back the null these requests must get instead of stopping at them.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Larger than any address space: no allocator can provide it.
struct Impossible {
  char bytes[std::size_t{1} << 62];
};

}  // namespace

TEST(Memory, ExhaustionPrintsTheMessageAndEndsWithStatusOne) {
  const std::function<void()> requests[] = {
      [] { format::alloc_zeroed(SIZE_MAX); },
      [] { format::make_owned<Impossible>(); },
  };
  for (const auto& request : requests) {
    testing::internal::CaptureStdout();
    int status = -1;
    try {
      request();
    } catch (const format::ProcessExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not enough memory...\n");
    EXPECT_EQ(status, 1);
  }
}
