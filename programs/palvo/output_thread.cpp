#include "programs/palvo/output_thread.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace programs::palvo {
namespace {

constexpr std::size_t MAX_BATCH = 16;  // blocks per call, within any system's iovec limit

// The bytes written before a failure (all of them without one).
std::size_t write_all(int fd, iovec* pieces, std::size_t count, std::size_t total) {
  std::size_t done = 0;
  while (done < total) {
    const ssize_t n = writev(fd, pieces, static_cast<int>(count));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    // Past the pieces written whole, and into the one written in part.
    for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
      if (left >= pieces->iov_len) {
        left -= pieces->iov_len;
        ++pieces;
        --count;
      } else {
        pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
        pieces->iov_len -= left;
        left = 0;
      }
    }
  }
  return done;
}

}  // namespace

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
    // All the blocks waiting, in one call: the system then takes the bytes in larger pieces.
    // Nothing but this thread takes blocks off the queue, so they stay while it is unlocked.
    const std::size_t count = std::min(queue_.size(), MAX_BATCH);
    iovec pieces[MAX_BATCH];
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
      pieces[i] = {queue_[i].values.data(), queue_[i].bytes};
      total += queue_[i].bytes;
    }
    lock.unlock();
    const std::size_t done = write_all(fileno(file_), pieces, count, total);
    lock.lock();
    // The block whose write stopped short is the one that failed, as it would have been when
    // written by itself; after it the blocks still waiting go unwritten.
    std::size_t written = 0, at = 0;
    while (at < count && written + queue_[at].bytes <= done) written += queue_[at++].bytes;
    if (done < total) {
      failed_ = true;
      failed_mark_ = queue_[at].mark;
      at = queue_.size();
    }
    for (; at > 0; --at) {
      spare_.push_back(std::move(queue_.front().values));
      queue_.pop_front();
    }
    written_.notify_all();
  }
}

}  // namespace programs::palvo
