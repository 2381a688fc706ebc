// The per-frame progress line, "Frame:%6lu\r" on standard error: its bytes wait and leave at
// most every 100 ms, so that a pipe does not take one write per frame while a terminal still
// shows the counter moving. Whatever else goes to the console takes the waiting bytes first,
// so every byte keeps its order.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace programs::palvo {

// Appends frame `number`'s line to `text`.
void append_progress_line(std::string& text, uint64_t number);

// When the waiting lines are due to leave.
class ProgressClock {
 public:
  void restart() { last_ = Clock::now(); }
  bool due() const { return Clock::now() - last_ >= PERIOD; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto PERIOD = std::chrono::milliseconds(100);
  Clock::time_point last_ = Clock::now();
};

}  // namespace programs::palvo
