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
  auto to_pool = [pool](SampleBuffer* b) {
    std::unique_ptr<SampleBuffer> owned(b);
    std::lock_guard<std::mutex> lock(pool->mutex_);
    if (pool->free_.size() >= KEPT) return;
    try {
      pool->free_.push_back(std::move(owned));
    } catch (...) {
    }
  };
  // Should the shared pointer's own allocation fail, the deleter takes the buffer.
  return std::shared_ptr<SampleBuffer>(buffer.release(), to_pool);
}

void lend(const std::shared_ptr<SampleBuffer>& buffer) noexcept {
  std::lock_guard<std::mutex> lock(buffer->lent_mutex);
  if (buffer->lent++ == 0) buffer->lent_self = buffer;
}

void give_back(SampleBuffer* buffer) noexcept {
  std::shared_ptr<SampleBuffer> last;
  {
    std::lock_guard<std::mutex> lock(buffer->lent_mutex);
    if (--buffer->lent == 0) last = std::move(buffer->lent_self);
  }
  // Outside the lock: this may be what frees the buffer, its mutex with it.
}

}  // namespace engines
