// Running out of memory ends either program the same way: "Not enough memory...\n" on the
// console and status 1, whether a block from alloc_zeroed or any other allocation failed.
#include "format/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "programs/common/fatal.h"

// The sanitizer build hands back the null this request must get instead of stopping at it.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

TEST(Memory, ExhaustionPrintsTheMessageAndEndsWithStatusOne) {
  int (*const entries[])(int, char**) = {
      [](int, char**) {
        format::alloc_zeroed(SIZE_MAX);
        return 0;
      },
      [](int, char**) -> int { throw std::bad_alloc(); },  // a run or buffer on the heap
  };
  for (const auto entry : entries) {
    testing::internal::CaptureStdout();
    const int status = programs::run_main(entry, 0, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not enough memory...\n");
    EXPECT_EQ(status, 1);
  }
}
