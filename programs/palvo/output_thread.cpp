#include "programs/palvo/output_thread.h"

namespace programs::palvo {

OutputThread::OutputThread(std::FILE* file, std::size_t block_values, int depth)
    : file_(file),
      block_values_(block_values),
      depth_(static_cast<std::size_t>(depth)),
      blocks_(1),  // the caller's
      thread_([this] { work(); }) {}

OutputThread::~OutputThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

std::vector<int16_t> OutputThread::submit(std::vector<int16_t> block, std::size_t bytes,
                                          std::size_t mark) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failed_) {
    spare_.push_back(std::move(block));
  } else {
    queue_.push_back({std::move(block), bytes, mark});
    queued_.notify_one();
  }
  if (spare_.empty() && blocks_ <= depth_) {
    ++blocks_;
    return std::vector<int16_t>(block_values_);
  }
  written_.wait(lock, [&] { return !spare_.empty(); });
  std::vector<int16_t> next = std::move(spare_.back());
  spare_.pop_back();
  return next;
}

bool OutputThread::settle(std::size_t& mark) {
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait(lock, [&] { return queue_.empty(); });
  mark = failed_mark_;
  return !failed_;
}

void OutputThread::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Block& block = queue_.front();
    lock.unlock();
    // As the writer does it itself: out of the stream's buffer at once, so the write that hits
    // a full disk is the one that fails.
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.values.data());
    const bool ok =
        (block.bytes == 0 || std::fwrite(bytes, 1, block.bytes, file_) == block.bytes) &&
        std::fflush(file_) == 0;
    lock.lock();
    if (!ok) {
      failed_ = true;
      failed_mark_ = block.mark;
    }
    // After a failure the blocks still waiting go unwritten.
    while (!queue_.empty()) {
      spare_.push_back(std::move(queue_.front().values));
      queue_.pop_front();
      if (!failed_) break;
    }
    written_.notify_all();
  }
}

}  // namespace programs::palvo
