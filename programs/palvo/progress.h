// The per-frame progress line, "Frame:%6lu\r" on standard error: its bytes queue up and leave
// at most every 100 ms, so that a pipe does not take one write per frame while a terminal still
// shows the counter moving. Whatever else goes to the console flushes the queue first, so every
// byte keeps its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace programs::palvo {

// Empties the queue and restarts its clock: at the start of a run.
void start_progress();

// Queues frame `number`'s line; writes the queue once 100 ms have passed since the last write.
void show_progress(uint64_t number);

// Writes what is queued, at once: before any other console line, and at the end.
void flush_progress();

// Runs first whenever the queue is written, and so before any other console line: while the
// output is written on a thread of its own, it makes sure the blocks handed over are written
// (or ends the run at the one that failed). Empty for none.
void set_progress_barrier(std::function<void()> barrier);

// The bytes queued, and dropping all but the first `n` of them: a failed write seen only later
// ends the run with the lines queued when its block was handed over.
std::size_t progress_queued();
void drop_progress_after(std::size_t n);

}  // namespace programs::palvo
