/*
 * Holds decoded samples in one block that grows in place or by moving, then becomes a NumPy
 * array's memory. room() calls grow() when capacity_ is too small and populate() when the samples
 * would pass populated_. All sizing goes through resize(), and map() and shrink_to() store its
 * result only when it succeeds, so a failed resize leaves the old block in use. huge_end_ and
 * small_from_ are byte offsets that must agree with how the Linux mapping is advised and split.
 * Elsewhere the block comes from realloc and huge pages are off.
 */
#include "samples.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "ostrel/decoder.h"

namespace py = pybind11;

namespace ostrel_python {

std::atomic<double> slow_huge_ns_per_byte{0.5};

namespace {

// What the array's capsule needs to free the block once the Samples object is gone; munmap must be
// told the size.
struct Owned {
  int16_t* data;
  size_t bytes;
};

#ifdef __linux__
// Processor time of this thread, so that time spent waiting for a processor does not make a page
// look slow.
double cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

#endif

}  // namespace

Samples::~Samples() { release(data_, capacity_); }

void Samples::expect(uint64_t values) {
  // The halving leaves headroom for the extra frame and the rounding below. A failed map() needs
  // no handling here: data_ stays null and the first room() grows the block instead.
  if (data_ != nullptr || values == 0 || values > SIZE_MAX / sizeof(int16_t) / 2) return;
  const size_t bytes = static_cast<size_t>(values) * sizeof(int16_t);
  // The room() of the last frame asks for a whole frame more.
  map(round_to(bytes + OSTREL_MAX_FRAME_SAMPLES * sizeof(int16_t), PAGE),
      huge_page() != 0 && bytes >= huge_page());
}

py::array_t<int16_t> Samples::to_array() {
  if (size_ == 0) return py::array_t<int16_t>(0);
  shrink_to(size_ * sizeof(int16_t));
  auto* owned = new Owned{data_, capacity_};
  // The capsule's deleter now frees the block, so the destructor must find null here. size_ stays,
  // as the array's length is read from it below.
  data_ = nullptr;
  capacity_ = populated_ = huge_end_ = small_from_ = 0;
  py::capsule base(owned, [](void* p) {
    const auto* o = static_cast<Owned*>(p);
    release(o->data, o->bytes);
    delete o;
  });
  return py::array_t<int16_t>(static_cast<py::ssize_t>(size_), owned->data, base);
}

// Doubles from the current capacity, or from 2 MiB at first: a need of 5 MiB in a 2 MiB block
// gives 8 MiB.
void Samples::grow(size_t values) {
  size_t bytes = std::max(capacity_, FIRST_BYTES);
  while (bytes < values * sizeof(int16_t)) bytes *= 2;
  if (!map(bytes, huge_page() != 0 && bytes >= HUGE_PAGES_TO_GROW_INTO * huge_page()))
    throw std::bad_alloc();
}

void Samples::populate() {
  size_t bytes = POPULATE_BYTES;
  // The first test also guards the division: huge_end_ is 0 where huge_page() is. Off a boundary
  // the step stops at the next one: with 2 MiB pages and 1920 KiB populated it is 128 KiB.
  const bool whole_huge_page = populated_ < huge_end_ && populated_ % huge_page() == 0;
  if (whole_huge_page)
    bytes = huge_page();
  else if (populated_ < huge_end_)
    bytes = std::min(POPULATE_BYTES, huge_page() - populated_ % huge_page());
  bytes = std::min(bytes, capacity_ - populated_);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const double start = whole_huge_page ? cpu_ns() : 0;
  // The result is not needed: where the system refuses, the pages fault in as the samples are
  // written.
  madvise(reinterpret_cast<char*>(data_) + populated_, bytes, MADV_POPULATE_WRITE);
  populated_ += bytes;
  // At 0.5 ns a byte, a 2 MiB page may take about 1.05 ms. populated_ has already moved on, so the
  // slow page itself stays huge.
  if (whole_huge_page && cpu_ns() - start > slow_huge_ns_per_byte * static_cast<double>(bytes))
    small_pages_from_here();
#else
  populated_ += bytes;
#endif
}

void Samples::shrink_to(size_t bytes) {
  bytes = round_to(bytes, PAGE);
  if (bytes >= capacity_) return;
  if (void* p = resize(bytes, false)) {
    data_ = static_cast<int16_t*>(p);
    capacity_ = bytes;
  }
}

bool Samples::map(size_t bytes, bool huge) {
  void* p = resize(bytes, huge);
  if (p == nullptr) return false;
  data_ = static_cast<int16_t*>(p);
  capacity_ = bytes;
  // Once small_from_ is set, huge pages are not asked for again.
  if (huge && small_from_ == 0) advise_huge();
  return true;
}

#ifdef __linux__
size_t Samples::huge_page() {
  // Read once per process; later changes to the system's settings are not seen.
  static const size_t bytes = [] {
#ifdef MADV_HUGEPAGE
    // The mode in brackets, from a file of the modes: "always [madvise] never".
    const auto mode = [](const std::string& path) {
      char text[128] = {};
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
      }
      const char* open = std::strchr(text, '[');
      const char* close = open ? std::strchr(open, ']') : nullptr;
      return close ? std::string(open + 1, close) : std::string();
    };
    const std::string thp = "/sys/kernel/mm/transparent_hugepage/";
    const std::string all = mode(thp + "enabled");
    if (all != "always" && all != "madvise") return size_t{0};
    unsigned long long size = 0;
    if (FILE* f = std::fopen((thp + "hpage_pmd_size").c_str(), "r")) {
      if (std::fscanf(f, "%llu", &size) != 1) size = 0;
      std::fclose(f);
    }
    // A page size, a multiple of the small page's.
    if (size < PAGE || size % PAGE != 0 || (size & (size - 1)) != 0) return size_t{0};
    // Kernels with huge pages of several sizes also switch each size on its own.
    const std::string own = mode(thp + "hugepages-" + std::to_string(size / 1024) + "kB/enabled");
    if (own != "" && own != "inherit" && own != "always" && own != "madvise") return size_t{0};
    return static_cast<size_t>(size);
#else
    return size_t{0};
#endif
  }();
  return bytes;
}

void Samples::advise_huge() {
#ifdef MADV_HUGEPAGE
  // huge_end_ and populated_ count from data_, so their multiples are page boundaries only if
  // data_ is on one.
  if (reinterpret_cast<uintptr_t>(data_) % huge_page() != 0) return;
  if (madvise(data_, capacity_, MADV_HUGEPAGE) == 0)
    huge_end_ = capacity_ / huge_page() * huge_page();
#endif
}

void Samples::small_pages_from_here() {
#ifdef MADV_NOHUGEPAGE
  if (populated_ >= capacity_) return;
  if (madvise(reinterpret_cast<char*>(data_) + populated_, capacity_ - populated_,
              MADV_NOHUGEPAGE) == 0) {
    // Not 0 here, since populate() has just advanced populated_; 0 can therefore mean an unsplit
    // block.
    small_from_ = populated_;
    huge_end_ = populated_;
  }
#endif
}

// A fresh mapping of `bytes`, on a huge page's boundary where `huge` (so that they can back
// it from its first byte).
static void* map_fresh(size_t bytes, bool huge, size_t huge_page) {
  const size_t align = huge ? huge_page : 0;
  void* p =
      mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (align == 0) return p;
  char* const base = static_cast<char*>(p);
  // The outer remainder makes this 0 for an aligned base. With 2 MiB alignment and a base 4 KiB
  // past a boundary, 2044 KiB go from the front and 4 KiB from the back.
  char* const start = base + (align - reinterpret_cast<uintptr_t>(base) % align) % align;
  if (start > base) munmap(base, static_cast<size_t>(start - base));
  if (base + align > start) munmap(start + bytes, static_cast<size_t>(base + align - start));
  return start;
}

void* Samples::resize(size_t bytes, bool huge) {
  if (data_ == nullptr) return map_fresh(bytes, huge, huge_page());
  if (bytes <= capacity_) {
    if (munmap(reinterpret_cast<char*>(data_) + bytes, capacity_ - bytes) != 0) return nullptr;
    // The cut removed the whole small-page part, so one mapping is left.
    if (bytes <= small_from_) small_from_ = 0;
    return data_;
  }
  // mremap grows a single mapping only, so a split block cannot take this way.
  if (!huge && small_from_ == 0) {
    void* p = mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
    return p == MAP_FAILED ? nullptr : p;
  }
  // The pages moved into a fresh mapping on a huge page's boundary (which the move replaces),
  // so that the huge pages already in stay whole; each of the two mappings on its own.
  char* const to = static_cast<char*>(map_fresh(bytes, true, huge_page()));
  if (to == nullptr) return nullptr;
  char* const from = reinterpret_cast<char*>(data_);
  // With a split at 10 MiB, growing from 16 to 32 MiB moves the first 10 as they are and turns the
  // remaining 6 into 22.
  const size_t head = small_from_ == 0 ? capacity_ : small_from_;
  const size_t head_to = small_from_ == 0 ? bytes : small_from_;
  if (mremap(from, head, head_to, MREMAP_MAYMOVE | MREMAP_FIXED, to) == MAP_FAILED) {
    munmap(to, bytes);
    return nullptr;
  }
  // The head has already moved, so failure here cannot return null: the old block is no longer
  // whole.
  if (small_from_ != 0 && mremap(from + small_from_, capacity_ - small_from_, bytes - small_from_,
                                 MREMAP_MAYMOVE | MREMAP_FIXED, to + small_from_) == MAP_FAILED) {
    // The small pages' part copied instead, into what is left of the fresh mapping.
    std::memcpy(to + small_from_, from + small_from_, populated_ - small_from_);
    munmap(from + small_from_, capacity_ - small_from_);
#ifdef MADV_NOHUGEPAGE
    madvise(to + small_from_, bytes - small_from_, MADV_NOHUGEPAGE);
#endif
  }
  return to;
}

void Samples::release(void* data, size_t bytes) {
  if (data != nullptr) munmap(data, bytes);
}

#else
size_t Samples::huge_page() { return 0; }
void Samples::advise_huge() {}
void Samples::small_pages_from_here() {}
// On null realloc allocates, and on failure it keeps the old block, as map() expects.
void* Samples::resize(size_t bytes, bool) { return std::realloc(data_, bytes); }
void Samples::release(void* data, size_t) { std::free(data); }
#endif

}  // namespace ostrel_python
