// Memory blocks obtained once, where console lines go, and the one way a fatal condition ends
// the process.
#pragma once

#include <cstddef>
#include <cstdio>

namespace format {

// Thrown by the fatal helpers and caught only by each program's main (or a test or fuzz
// harness), which returns `status` as the exit status.
struct ProcessExit {
  int status;
};

// Where console lines meant for standard output go: stdout, or stderr while the run's output
// file is the process's standard output. Each program's entry sets it before its banner.
std::FILE* console();
void set_console(std::FILE* stream);

// Prints the formatted message on `stream`, flushes it and ends the process with status 1.
[[noreturn]] void fatal(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Ends the process with `status` without printing anything.
[[noreturn]] void end_process(int status);

// A zero-filled block of n bytes; throws std::bad_alloc on exhaustion. Never returns null.
void* alloc_zeroed(std::size_t n);

// A program's main: runs `entry` and returns its status, or the status of a fatal condition;
// memory exhaustion prints "Not enough memory...\n" on the console and gives status 1.
int run_main(int (*entry)(int, char**), int argc, char** argv);

// Releases the block `block` refers to and clears the reference; an empty reference is left alone.
void release_block(void*& block);

template <typename T>
void release_block(T*& block) {
  void* raw = block;
  release_block(raw);
  block = nullptr;
}

}  // namespace format
