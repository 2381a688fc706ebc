/*
 * Wraps calloc and free; a zero-byte request asks for one byte, since calloc(0) may return null.
 */
#include "format/memory.h"

#include <cstdlib>
#include <new>

namespace format {

void* alloc_zeroed(std::size_t n) {
  void* block = std::calloc(n ? n : 1, 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void release_block(void*& block) {
  if (!block) return;
  std::free(block);
  block = nullptr;
}

}  // namespace format
