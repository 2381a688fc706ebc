// Buffers of decoded samples that an engine lends to its caller: whoever lets go of one last
// (the engine, or a caller on any thread, before or after the engine is gone) gives it back for
// reuse, so that a run of threads does not fault in fresh pages for every chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engines {

// Not zeroed when made: the worker that decodes into it touches its pages first.
struct SampleBuffer {
  std::unique_ptr<int16_t[]> values;
  std::size_t size = 0;
  int16_t* data() { return values.get(); }
  const int16_t* data() const { return values.get(); }

  // Runs of it lent out (lend, give_back), and the reference that keeps it meanwhile: lending
  // allocates nothing, so it cannot fail once the frames are taken.
  std::mutex lent_mutex;
  int lent = 0;
  std::shared_ptr<SampleBuffer> lent_self;
};

// One more run of `buffer` is lent out; it stays until each is given back.
void lend(const std::shared_ptr<SampleBuffer>& buffer) noexcept;
// A run lent out is given back (from any thread).
void give_back(SampleBuffer* buffer) noexcept;

class SampleBuffers {
 public:
  // A buffer of `values` values (its contents are whatever it held; std::bad_alloc when it
  // cannot be had).
  static std::shared_ptr<SampleBuffer> get(const std::shared_ptr<SampleBuffers>& pool,
                                           std::size_t values);

 private:
  static constexpr std::size_t KEPT = 72;  // more than any engine holds and lends at once
  std::mutex mutex_;
  std::vector<std::unique_ptr<SampleBuffer>> free_;
};

}  // namespace engines
