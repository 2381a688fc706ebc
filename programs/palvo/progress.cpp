#include "programs/palvo/progress.h"

#include <algorithm>
#include <chrono>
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
  // "Frame:%6lu\r" by hand: a formatted print per frame is a few per cent of a threaded run,
  // all of it in the serial part.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  queued.append("Frame:");
  if (n < 6) queued.append(static_cast<std::size_t>(6 - n), ' ');
  while (n > 0) queued.push_back(digits[--n]);
  queued.push_back('\r');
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
