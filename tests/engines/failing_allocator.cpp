/*
 * Replaces the global allocation operators so that one chosen allocation fails. fail_at arms a
 * countdown that each operator new here passes through, and stop disarms it but leaves the answer
 * of failed() readable.
 */
#include "failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_allocator {
namespace {

std::atomic<long> countdown{0};  // allocations left before the failing one; 0 when none fails
std::atomic<bool> has_failed{false};

// fetch_sub returns the old value, so with threads racing just one sees 1 and fails: after
// fail_at(3) the calls see 3, 2, 1. Later calls find zero or less and pass.
bool fails_now() {
  if (countdown.load(std::memory_order_relaxed) <= 0) return false;
  if (countdown.fetch_sub(1) != 1) return false;
  has_failed = true;
  return true;
}

void* allocate(std::size_t n, std::size_t alignment) {
  if (fails_now()) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure.
  if (n == 0) n = 1;
  // aligned_alloc gets a multiple of the alignment: 100 bytes at 64 become 128. Plain forms pass 0
  // and use malloc.
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(n)
                : std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void fail_at(long n) {
  // Cleared before arming, or a failure on another thread could be erased.
  has_failed = false;
  countdown = n;
}

void stop() { countdown = 0; }

bool failed() { return has_failed; }

}  // namespace failing_allocator

using failing_allocator::allocate;

void* operator new(std::size_t n) { return allocate(n, 0); }
void* operator new[](std::size_t n) { return allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
  return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, 0);
  } catch (...) {
    return nullptr;
  }
}
// free releases both malloc and aligned_alloc memory, so size and alignment are ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
