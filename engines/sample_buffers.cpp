#include "engines/sample_buffers.h"

namespace engines {

std::shared_ptr<SampleBuffer> SampleBuffers::get(const std::shared_ptr<SampleBuffers>& pool,
                                                 std::size_t values) {
  std::unique_ptr<SampleBuffer> buffer;
  {
    std::lock_guard<std::mutex> lock(pool->mutex_);
    if (!pool->free_.empty()) {
      buffer = std::move(pool->free_.back());
      pool->free_.pop_back();
    }
  }
  if (!buffer) buffer = std::make_unique<SampleBuffer>();
  if (buffer->size < values) {
    buffer->values.reset();
    buffer->values.reset(new int16_t[values]);
    buffer->size = values;
  }
  // The deleter keeps the pool; a buffer the pool has no room for, or no memory to take, goes.
  auto give_back = [pool](SampleBuffer* b) {
    std::unique_ptr<SampleBuffer> owned(b);
    std::lock_guard<std::mutex> lock(pool->mutex_);
    if (pool->free_.size() >= KEPT) return;
    try {
      pool->free_.push_back(std::move(owned));
    } catch (...) {
    }
  };
  // Should the shared pointer's own allocation fail, the deleter takes the buffer.
  return std::shared_ptr<SampleBuffer>(buffer.release(), give_back);
}

}  // namespace engines
