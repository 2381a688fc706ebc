// The per-frame progress line, "Frame:%6lu\r" on standard error: its bytes queue up and leave
// at most every 100 ms, so that a pipe does not take one write per frame while a terminal still
// shows the counter moving. Whatever else goes to the console flushes the queue first, so every
// byte keeps its order.
#pragma once

#include <cstdint>

namespace programs::palvo {

// Empties the queue and restarts its clock: at the start of a run.
void start_progress();

// Queues frame `number`'s line; writes the queue once 100 ms have passed since the last write.
void show_progress(uint64_t number);

// Writes what is queued, at once: before any other console line, and at the end.
void flush_progress();

}  // namespace programs::palvo
