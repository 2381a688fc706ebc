#include "programs/palvo/output_thread.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace programs::palvo {
namespace {

constexpr std::size_t MAX_BATCH = 16;  // blocks per call, within any system's iovec limit
// Blocks queued before the thread is woken for them: a wake-up per block costs the frame loop
// more than the blocks' short wait (anything else, and the caller's waits, wake it at once).
constexpr std::size_t WAKE_BATCH = 4;
// Lent blocks need no buffers back from the thread, so more of them wait (the decoder's memory
// they are in is held meanwhile: LENT_DEPTH blocks of 64 KiB at most).
constexpr std::size_t LENT_WAKE_BATCH = 8;
constexpr std::size_t LENT_DEPTH = 32;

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

bool write_all(int fd, const void* data, std::size_t n) {
  iovec piece = {const_cast<void*>(data), n};
  return write_all(fd, &piece, 1, n) == n;
}

// Appends `n` bytes for `fd` to `text` and its `runs`; `joins` tells whether they may go on
// in the last run.
template <typename Runs, typename Joins>
void append_run(std::string& text, Runs& runs, int fd, const char* bytes, std::size_t n,
                Joins joins) {
  if (n == 0) return;
  text.append(bytes, n);
  if (runs.empty() || !joins(runs.back().first, fd))
    runs.emplace_back(fd, text.size());
  else
    runs.back().second = text.size();
}

}  // namespace

OutputQueue::~OutputQueue() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void OutputQueue::start_thread(std::size_t block_values, int depth) {
  block_values_ = block_values;
  depth_ = static_cast<std::size_t>(depth);
  blocks_ = 1;  // the caller's
  stopping_ = false;
  thread_ = std::thread([this] { work(); });
  threaded_ = true;
}

// Only a pipe, socket or terminal: two descriptors of one regular file may write at offsets
// of their own.
bool OutputQueue::one_stream(int a, int b) {
  if (a == b) return true;
  if (a != same_a_ || b != same_b_) {
    struct stat sa, sb;
    same_a_ = a;
    same_b_ = b;
    same_ = fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
            sa.st_ino == sb.st_ino && !S_ISREG(sa.st_mode);
  }
  return same_;
}

void OutputQueue::defer(int fd, const char* text, std::size_t n) {
  append_run(deferred_.text, deferred_.runs, fd, text, n,
             [this](int a, int b) { return one_stream(a, b); });
}

bool OutputQueue::write_block(int fd, std::vector<int16_t>& block, std::size_t bytes) {
  Item item{Kind::BLOCK, fd, {}, {}, bytes, {}, {}};
  if (!threaded_) {
    // Written from the caller's block, which stays with it.
    item.block.swap(block);
    const bool ok = queue(item);
    block.swap(item.block);
    return ok;
  }
  item.block = std::move(block);
  const bool ok = queue(item);
  std::unique_lock<std::mutex> lock(mutex_);
  if (spare_.empty() && blocks_ <= depth_) {
    ++blocks_;
    block.assign(block_values_, 0);
    return ok;
  }
  wake();
  written_.wait(lock, [&] { return !spare_.empty(); });
  block = std::move(spare_.back());
  spare_.pop_back();
  return ok && !failed_;
}

bool OutputQueue::write_pieces(int fd, std::vector<Piece> pieces) {
  Item item{Kind::PIECES, fd, {}, {}, 0, {}, std::move(pieces)};
  for (const Piece& p : item.pieces) item.size += 2 * p.values;
  if (!threaded_) return queue(item);
  if (!queue(item)) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (lent_queued_ < LENT_DEPTH) return true;
  wake();
  written_.wait(lock, [&] { return lent_queued_ < LENT_DEPTH; });
  return !failed_;
}

void OutputQueue::Item::gather(std::vector<iovec>& out) {
  switch (kind) {
    case Kind::BLOCK:
      out.push_back({block.data(), size});
      break;
    case Kind::PIECES:
      for (const Piece& p : pieces) out.push_back({const_cast<int16_t*>(p.data), 2 * p.values});
      break;
    default:
      out.push_back({bytes.data(), size});
      break;
  }
}

bool OutputQueue::write_bytes(int fd, std::string bytes) {
  Item item{Kind::BYTES, fd, {}, std::move(bytes), 0, {}, {}};
  item.size = item.bytes.size();
  return queue(item);
}

bool OutputQueue::rewrite_start(int fd, std::string bytes) {
  Item item{Kind::REWRITE, fd, {}, std::move(bytes), 0, {}, {}};
  return queue(item);
}

bool OutputQueue::write_text(int fd, std::string text) {
  Item item{Kind::TEXT, fd, {}, std::move(text), 0, {}, {}};
  return queue(item);
}

bool OutputQueue::queue(Item& item) {
  std::swap(item.deferred, deferred_);
  deferred_.clear();
  if (!threaded_) {
    if (failed_) return false;
    failed_ = !write(item);
    return !failed_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) {
    if (item.kind == Kind::BLOCK) spare_.push_back(std::move(item.block));
    return false;
  }
  const bool block = item.kind == Kind::BLOCK || item.kind == Kind::PIECES;
  const bool item_is_lent = item.kind == Kind::PIECES;
  if (item_is_lent) ++lent_queued_;
  queue_.push_back(std::move(item));
  if (!block || ++unwoken_ >= (item_is_lent ? LENT_WAKE_BATCH : WAKE_BATCH)) wake();
  return true;
}

void OutputQueue::wake() {
  unwoken_ = 0;
  queued_.notify_one();
}

bool OutputQueue::finish() {
  if (threaded_) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake();
      written_.wait(lock, [&] { return queue_.empty(); });
      stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
    threaded_ = false;
  }
  // Deferred text still waiting leaves with the end.
  if (!deferred_.empty()) write_text(deferred_.runs.front().first, {});
  return !failed_;
}

void OutputQueue::take_deferred(Item& item) {
  std::size_t from = 0;
  for (const auto& [fd, end] : item.deferred.runs) {
    append_run(pending_.text, pending_.runs, fd, item.deferred.text.data() + from, end - from,
               [](int a, int b) { return a == b; });
    from = end;
  }
}

void OutputQueue::write_deferred() {
  std::size_t from = 0;
  for (const auto& [fd, end] : pending_.runs) {
    write_all(fd, pending_.text.data() + from, end - from);
    from = end;
  }
  pending_.clear();
}

bool OutputQueue::write(Item& item) {
  take_deferred(item);
  bool ok = true;
  switch (item.kind) {
    case Kind::BLOCK:
    case Kind::PIECES:
    case Kind::BYTES:
      gathered_.clear();
      item.gather(gathered_);
      ok = write_all(item.fd, gathered_.data(), gathered_.size(), item.size) == item.size;
      break;
    case Kind::REWRITE:
      // A pipe cannot be rewound: what it holds stays as written.
      if (lseek(item.fd, 0, SEEK_SET) == 0)
        ok = write_all(item.fd, item.bytes.data(), item.bytes.size());
      break;
    case Kind::TEXT:
      write_deferred();
      if (!item.bytes.empty()) write_all(item.fd, item.bytes.data(), item.bytes.size());
      break;
  }
  // What was deferred up to the failed write leaves ahead of the report of it.
  if (!ok) write_deferred();
  return ok;
}

// `count` file writes in one call; false when one stops
// short, and then only the text deferred up to it is taken.
bool OutputQueue::write_blocks(Item* const* items, std::size_t count) {
  gathered_.clear();
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    items[i]->gather(gathered_);
    total += items[i]->size;
  }
  const std::size_t done = write_all(items[0]->fd, gathered_.data(), gathered_.size(), total);
  std::size_t written = 0;
  for (std::size_t i = 0; i < count; ++i) {
    take_deferred(*items[i]);
    written += items[i]->size;
    if (written > done) break;
  }
  if (done == total) return true;
  write_deferred();
  return false;
}

void OutputQueue::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    // Nothing but this thread takes items off the queue, so they stay while it is unlocked.
    // The file writes waiting in a row leave in one call: the system takes them in larger pieces.
    std::size_t count = 1;
    const std::size_t most = std::min(queue_.size(), MAX_BATCH);
    while (count < most && queue_[0].to_file() && queue_[count].to_file() &&
           queue_[count].fd == queue_[0].fd)
      ++count;
    Item* items[MAX_BATCH];
    for (std::size_t i = 0; i < count; ++i) items[i] = &queue_[i];
    lock.unlock();
    const bool ok = count == 1 ? write(*items[0]) : write_blocks(items, count);
    lock.lock();
    if (!ok) {
      failed_ = true;
      count = queue_.size();  // nothing after the failed write is written
    }
    for (; count > 0; --count) {
      if (queue_.front().kind == Kind::BLOCK) spare_.push_back(std::move(queue_.front().block));
      if (queue_.front().kind == Kind::PIECES) --lent_queued_;
      queue_.pop_front();
    }
    written_.notify_all();
  }
}

}  // namespace programs::palvo
