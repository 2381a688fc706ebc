// Memory obtained once and kept, and its owners. Running out of it throws std::bad_alloc, which
// the library turns into OSTREL_ERROR_OUT_OF_MEMORY (api/guard.h).
#pragma once

#include <cstddef>
#include <memory>

namespace format {

// A zero-filled block of n bytes; throws std::bad_alloc on exhaustion. Never returns null.
void* alloc_zeroed(std::size_t n);

// Releases the block `block` refers to and clears the reference; an empty reference is left alone.
void release_block(void*& block);

struct BlockRelease {
  void operator()(void* block) const { release_block(block); }
};

// The one owner of a block from alloc_zeroed: it releases the block with itself.
template <typename T>
using OwnedBlock = std::unique_ptr<T, BlockRelease>;

// A zero-filled T (an array or a plain record) from alloc_zeroed.
template <typename T>
OwnedBlock<T> obtain_block() {
  return OwnedBlock<T>(static_cast<T*>(alloc_zeroed(sizeof(T))));
}

// n zero-filled Ts (plain values) from alloc_zeroed.
template <typename T>
OwnedBlock<T[]> obtain_array(std::size_t n) {
  return OwnedBlock<T[]>(static_cast<T*>(alloc_zeroed(sizeof(T) * n)));
}

}  // namespace format
