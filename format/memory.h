// Memory obtained once and kept, with its owners: a block that runs out of memory ends the
// process with "Not enough memory...\n" on the console and status 1.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace format {

// A zero-filled block of n bytes; on exhaustion prints "Not enough memory...\n" on the
// console and ends the process with status 1. Never returns null.
void* alloc_zeroed(std::size_t n);

// Releases the block `block` refers to and clears the reference; an empty reference is left alone.
void release_block(void*& block);

template <typename T>
void release_block(T*& block) {
  void* raw = block;
  release_block(raw);
  block = nullptr;
}

// Prints "Not enough memory...\n" on the console and ends the process with status 1.
[[noreturn]] void out_of_memory();

struct BlockRelease {
  void operator()(void* block) const { release_block(block); }
};

// A block from alloc_zeroed that releases itself.
template <typename T>
using OwnedBlock = std::unique_ptr<T, BlockRelease>;

// A zero-filled T (an array or a plain record) from alloc_zeroed.
template <typename T>
OwnedBlock<T> obtain_block() {
  return OwnedBlock<T>(static_cast<T*>(alloc_zeroed(sizeof(T))));
}

// A zero-filled array of `count` T from alloc_zeroed.
template <typename T>
OwnedBlock<T[]> obtain_array(std::size_t count) {
  return OwnedBlock<T[]>(static_cast<T*>(alloc_zeroed(sizeof(T) * count)));
}

// A default-constructed T on the heap; out_of_memory when there is no room for it.
template <typename T>
std::unique_ptr<T> make_owned() {
  T* object = new (std::nothrow) T;
  if (!object) out_of_memory();
  return std::unique_ptr<T>(object);
}

}  // namespace format
