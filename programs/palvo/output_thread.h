// The output file's blocks written on a thread of their own, in the order given, while the frame
// loop goes on decoding; the blocks waiting leave in one call, so the system takes them in larger
// pieces. The first block whose write fails stops it: no later block is written, so the file
// holds what a run writing each block itself holds when that write fails.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace programs::palvo {

class OutputThread {
 public:
  // Starts the thread writing to `file` (std::system_error when it cannot be started). Blocks
  // hold `block_values` values; at most `depth` wait or are being written at a time.
  OutputThread(std::FILE* file, std::size_t block_values, int depth);
  // Lets the block being written finish and drops those still waiting.
  ~OutputThread();
  OutputThread(const OutputThread&) = delete;
  OutputThread& operator=(const OutputThread&) = delete;

  // Queues the first `bytes` bytes of `block` with `mark`, a number kept for the caller should
  // that write fail, and hands back an empty block of block_values values, waiting while
  // `depth` blocks are queued. After a failure the block is dropped unwritten.
  std::vector<int16_t> submit(std::vector<int16_t> block, std::size_t bytes, std::size_t mark);

  // Waits until every block queued is written. False once a write has failed; `mark` is then
  // that block's.
  bool settle(std::size_t& mark);

 private:
  struct Block {
    std::vector<int16_t> values;
    std::size_t bytes = 0, mark = 0;
  };
  void work();

  std::FILE* file_;
  std::size_t block_values_;
  std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable queued_;   // a block was queued, or the thread is stopping
  std::condition_variable written_;  // a block left the queue
  std::deque<Block> queue_;          // its front is the block being written
  std::vector<std::vector<int16_t>> spare_;
  std::size_t blocks_ = 0;  // blocks made so far, queued, spare or with the caller
  bool failed_ = false;
  std::size_t failed_mark_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace programs::palvo
