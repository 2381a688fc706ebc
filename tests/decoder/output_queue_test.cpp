// The output queue's order and its stop at a failed write, written at once and on its thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "programs/palvo/output_thread.h"

using programs::palvo::OutputQueue;

namespace {

// Reads until the pipe reports its end, so each write descriptor of the pipe has to be closed
// first; with one still open, read would block once the pipe is empty.
std::string drain(int fd) {
  std::string got;
  char chunk[256];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  return got;
}

// Only the first two bytes carry the text and the rest of the four samples stay zero. The tests
// pass 2 to write_block and expect just "AA" back, so that count is in bytes.
std::vector<int16_t> block_of(const char* two_bytes) {
  std::vector<int16_t> block(4);
  std::memcpy(block.data(), two_bytes, 2);
  return block;
}

TEST(OutputQueue, FileAndConsoleOnOneStreamKeepTheirOrder) {
  for (bool threaded : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
      // The inner scope destroys the queue, and with it any thread it started, before the
      // descriptors it writes to are closed.
      OutputQueue queue;
      if (threaded) queue.start_thread(4, 2);
      std::vector<int16_t> block = block_of("AA");
      EXPECT_TRUE(queue.write_bytes(fds[1], "<h>"));
      EXPECT_TRUE(queue.write_block(fds[1], block, 2));
      EXPECT_TRUE(queue.write_text(fds[1], "x"));
      queue.defer(fds[1], "p", 1);  // waits: the next block goes ahead of it
      block = block_of("BB");
      EXPECT_TRUE(queue.write_block(fds[1], block, 2));
      EXPECT_TRUE(queue.write_text(fds[1], "y"));
      queue.defer(fds[1], "q", 1);  // leaves with the end
      EXPECT_TRUE(queue.finish());
    }
    close(fds[1]);
    EXPECT_EQ(drain(fds[0]), "<h>AAxBBpyq") << (threaded ? "threaded" : "at once");
    close(fds[0]);
  }
}

TEST(OutputQueue, TextDeferredForTwoDescriptorsKeepsItsOrder) {
  for (bool threaded : {false, true}) {
    int one[2], other[2];
    ASSERT_EQ(pipe(one), 0);
    ASSERT_EQ(pipe(other), 0);
    const int same = dup(one[1]);  // a second descriptor of the same pipe
    {
      OutputQueue queue;
      if (threaded) queue.start_thread(4, 2);
      std::vector<int16_t> block = block_of("AA");
      queue.defer(one[1], "p1 ", 3);
      queue.defer(same, "clip ", 5);
      queue.defer(other[1], "elsewhere ", 10);
      // The block passes both waiting texts, which then follow in the order they were deferred,
      // "p1 " before "clip ", although they went to different descriptors. "p2 " waits in turn and
      // leaves ahead of "line".
      EXPECT_TRUE(queue.write_block(one[1], block, 2));
      queue.defer(one[1], "p2 ", 3);
      EXPECT_TRUE(queue.write_text(same, "line"));
      EXPECT_TRUE(queue.finish());
    }
    for (int fd : {one[1], other[1], same}) close(fd);
    EXPECT_EQ(drain(one[0]), "AAp1 clip p2 line") << (threaded ? "threaded" : "at once");
    EXPECT_EQ(drain(other[0]), "elsewhere ") << (threaded ? "threaded" : "at once");
    close(one[0]);
    close(other[0]);
  }
}

TEST(OutputQueue, AFailedWriteEndsItWithTheTextDeferredBeforeIt) {
  for (bool threaded : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Linux's /dev/full opens normally but fails each write with "no space left".
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
      OutputQueue queue;
      if (threaded) queue.start_thread(4, 2);
      std::vector<int16_t> block = block_of("AA");
      EXPECT_TRUE(queue.write_text(fds[1], "before "));
      queue.defer(fds[1], "p1 ", 3);
      // The result is not checked, because with a thread the failure may come after the call
      // returns; finish() reports it in both modes.
      queue.write_block(full, block, 2);  // fails, at once or on the thread
      queue.defer(fds[1], "p2 ", 3);
      queue.write_text(fds[1], "after");
      queue.rewrite_start(fds[1], "header");
      EXPECT_FALSE(queue.finish());
      EXPECT_FALSE(queue.write_text(fds[1], "later"));
    }
    close(full);
    close(fds[1]);
    EXPECT_EQ(drain(fds[0]), "before p1 ") << (threaded ? "threaded" : "at once");
    close(fds[0]);
  }
}

}  // namespace
