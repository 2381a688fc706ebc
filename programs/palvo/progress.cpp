#include "programs/palvo/progress.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace programs::palvo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto FLUSH_PERIOD = std::chrono::milliseconds(100);

// One run at a time, like the console itself.
std::string queued;
Clock::time_point last_write;
std::function<void()> barrier;

}  // namespace

void start_progress() {
  queued.clear();
  last_write = Clock::now();
}

void show_progress(uint64_t number) {
  char line[32];
  const int n = std::snprintf(line, sizeof line, "Frame:%6" PRIu64 "\r", number);
  queued.append(line, static_cast<std::size_t>(n));
  if (Clock::now() - last_write >= FLUSH_PERIOD) flush_progress();
}

void flush_progress() {
  if (barrier) barrier();
  if (!queued.empty()) {
    std::fwrite(queued.data(), 1, queued.size(), stderr);
    std::fflush(stderr);
    queued.clear();
  }
  last_write = Clock::now();
}

void set_progress_barrier(std::function<void()> b) { barrier = std::move(b); }

std::size_t progress_queued() { return queued.size(); }

void drop_progress_after(std::size_t n) { queued.resize(std::min(n, queued.size())); }

}  // namespace programs::palvo
