// Everything a run writes once its output may exist, file bytes and console text alike, as one
// queue of items in the order they were made; each leaves by a plain descriptor write, so no
// stream buffer holds bytes back from that order. Once a thread is started the items are
// written on it while the frame loop goes on decoding, file blocks waiting in a row in one
// call; without one each is written as it is queued. The first file write that fails ends the
// queue: nothing queued after it is written, so the file and the console hold what a run
// writing each item itself holds when that write fails.
#pragma once

#include <sys/uio.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace programs::palvo {

class OutputQueue {
 public:
  // File bytes in memory someone else lent: `values` 16-bit values from `data`, kept alive by
  // `keep` until written.
  struct Piece {
    const int16_t* data = nullptr;
    std::size_t values = 0;
    std::shared_ptr<const void> keep;
  };

  OutputQueue() = default;
  // Lets the item being written finish and drops those still waiting.
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // From now on the items are written on a thread of their own (std::system_error when it
  // cannot be started). Blocks hold `block_values` values; at most `depth` wait at a time.
  void start_thread(std::size_t block_values, int depth);

  // Text for `fd` that may wait: it leaves ahead of the next text item, or ahead of the end
  // when a file write fails (the progress line, a frame's clipping line). Text deferred for
  // two descriptors of one pipe or terminal leaves in one write.
  void defer(int fd, const char* text, std::size_t n);

  // Each queues one item and is false once a file write has failed (nothing more is written).
  // The first `bytes` bytes of `block` for `fd`; `block` becomes an empty block of the same
  // size, waiting while `depth` blocks are queued.
  bool write_block(int fd, std::vector<int16_t>& block, std::size_t bytes);
  // The pieces' values, one after the other, as one block (written on the thread from where
  // they lie); waiting while 32 such blocks are queued.
  bool write_pieces(int fd, std::vector<Piece> pieces);
  // Bytes for the file, or at its start where it can be repositioned (a pipe cannot).
  bool write_bytes(int fd, std::string bytes);
  bool rewrite_start(int fd, std::string bytes);
  // Console text, after the deferred text; a console that cannot be written is not fatal.
  bool write_text(int fd, std::string text);

  // Waits until every item queued is written and stops the thread, if any: afterwards the
  // items are written as they are queued. False once a file write has failed.
  bool finish();

 private:
  enum class Kind : uint8_t { BLOCK, PIECES, BYTES, REWRITE, TEXT };
  // Deferred text in runs, each for one descriptor.
  struct Deferred {
    std::string text;
    std::vector<std::pair<int, std::size_t>> runs;  // a run's descriptor and its end in `text`
    bool empty() const { return text.empty(); }
    void clear() {
      text.clear();
      runs.clear();
    }
  };
  struct Item {
    Kind kind = Kind::TEXT;
    int fd = -1;
    std::vector<int16_t> block;  // BLOCK: its first `size` bytes
    std::string bytes;           // the others (BYTES: `size` of them)
    std::size_t size = 0;
    Deferred deferred;          // deferred text made before this item
    std::vector<Piece> pieces;  // PIECES: `size` bytes in all

    bool to_file() const {
      return kind == Kind::BLOCK || kind == Kind::PIECES || kind == Kind::BYTES;
    }
    // Its file bytes appended to `out`.
    void gather(std::vector<iovec>& out);
  };
  // Takes `item`; the caller keeps a block written at once.
  bool queue(Item& item);
  // Writes `item`; false when its file write fails.
  bool write(Item& item);
  bool write_blocks(Item* const* items, std::size_t count);
  void wake();  // under the lock
  void take_deferred(Item& item);
  void write_deferred();
  void work();

  bool one_stream(int a, int b);

  // The caller's side.
  Deferred deferred_;
  int same_a_ = -1, same_b_ = -1;  // the last two descriptors compared, and whether they
  bool same_ = false;              // are one pipe or terminal
  bool threaded_ = false;

  // Shared with the thread.
  std::size_t block_values_ = 0;
  std::size_t depth_ = 0;
  std::mutex mutex_;
  std::condition_variable queued_;   // an item was queued, or the thread is stopping
  std::condition_variable written_;  // an item left the queue
  std::deque<Item> queue_;           // its front is the item being written
  std::vector<std::vector<int16_t>> spare_;
  std::size_t blocks_ = 0;       // blocks made so far, queued, spare or with the caller
  std::size_t lent_queued_ = 0;  // PIECES items queued
  std::size_t unwoken_ = 0;      // blocks queued since the thread was last woken
  bool failed_ = false;
  bool stopping_ = false;

  // The writer's: deferred text not yet written, and the pieces of a call.
  Deferred pending_;
  std::vector<iovec> gathered_;

  std::thread thread_;
};

}  // namespace programs::palvo
