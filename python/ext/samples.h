// Interleaved samples in one block of memory, decoded straight into it and handed to NumPy as
// the array's own memory, so that the result costs its own size once. The block is sized from
// the stream's expected length where that is known, and grows geometrically by moving its pages
// otherwise (on Linux, mremap: never a copy of the samples). Fresh memory is what costs here:
// the system zeroes every page before the samples go in. On Linux the block takes huge pages
// where it will surely be filled (one fault and one zeroing per 2 MiB rather than 512 of each),
// unless they prove slow, and is faulted in a step at a time just ahead of the samples.
#pragma once

#include <pybind11/numpy.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ostrel_python {

// Small pages fault in at about 4 GB/s of processor time and huge ones at 40 GB/s, but a huge
// page that the system must first get back (on a virtual machine, from a host that took back
// the guest's free memory) at 0.5 GB/s. One slower than 2 GB/s gives the rest of its block
// small pages, which come from memory in use moments before. Tests set 0 to take that path.
extern std::atomic<double> slow_huge_ns_per_byte;

class Samples {
 public:
  Samples() = default;
  ~Samples();
  Samples(const Samples&) = delete;
  Samples& operator=(const Samples&) = delete;

  // About `values` values will come (a hint: a wrong one costs only time and address space).
  // Before the first room().
  void expect(uint64_t values);

  // Room for `n` more values at the end (std::bad_alloc when it cannot be had).
  int16_t* room(size_t n) {
    if (size_ + n > capacity_ / sizeof(int16_t)) grow(size_ + n);
    if ((size_ + n) * sizeof(int16_t) > populated_) populate();
    return data_ + size_;
  }
  // The `n` values just placed at room() are the samples'.
  void commit(size_t n) { size_ += n; }

  // Needs the GIL. The array owns the memory from now on.
  pybind11::array_t<int16_t> to_array();

 private:
  static constexpr size_t FIRST_BYTES = size_t{2} << 20;
  static constexpr size_t POPULATE_BYTES = size_t{256} << 10;
  static constexpr size_t PAGE = 4096;
  // A growing block takes huge pages from this many on: the last one, partly filled, is then a
  // small part of the whole.
  static constexpr size_t HUGE_PAGES_TO_GROW_INTO = 8;

  static size_t round_to(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

  void grow(size_t values);
  // The next pages in one call rather than a fault each (where the system can: Linux 5.14 on),
  // a step at a time, so that the memory taken stays that of the samples: a huge page where
  // the block takes them, else POPULATE_BYTES, which the samples then find in the cache.
  void populate();
  void shrink_to(size_t bytes);
  // The block at `bytes` (the samples in it kept), in huge pages where `huge` and the system
  // has them; false when that cannot be had.
  bool map(size_t bytes, bool huge);

  // The system's huge page size when it lets a mapping ask for them, else 0 (and then nothing
  // here takes them).
  static size_t huge_page();
  // Huge pages for the whole block, which keeps it one mapping that mremap can move. The
  // system puts them only where a whole aligned one fits, so the part after the last boundary
  // stays in small pages: a block sized from the stream's length then takes no more than its
  // samples and a frame (a huge page more at most when that length was too long).
  void advise_huge();
  // Small pages for the block from what is faulted in on, for good: the block is then two
  // mappings, split at small_from_.
  void small_pages_from_here();
  // The block resized to `bytes`, its pages kept; where it now is, or null.
  void* resize(size_t bytes, bool huge);
  static void release(void* data, size_t bytes);

  int16_t* data_ = nullptr;
  size_t capacity_ = 0;    // bytes
  size_t populated_ = 0;   // bytes from the start already faulted in
  size_t huge_end_ = 0;    // bytes from the start that may take huge pages
  size_t small_from_ = 0;  // where small pages were given the rest of the block, or 0
  size_t size_ = 0;        // values
};

}  // namespace ostrel_python
