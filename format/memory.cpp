#include "format/memory.h"

#include <cstdio>
#include <cstdlib>

#include "format/fatal.h"

namespace format {

void out_of_memory() { fatal(console(), "Not enough memory...\n"); }

void* alloc_zeroed(std::size_t n) {
  void* block = std::calloc(n ? n : 1, 1);
  if (!block) out_of_memory();
  return block;
}

void release_block(void*& block) {
  if (!block) return;
  std::free(block);
  block = nullptr;
}

}  // namespace format
