// Where console lines go, and the one way a fatal condition ends either program: a message,
// then status 1 from main.
#pragma once

#include <cstdio>

namespace programs {

// Where console lines meant for standard output go: stdout, or stderr while the run's output
// file is the process's standard output. Each program's entry sets it before its banner.
std::FILE* console();
void set_console(std::FILE* stream);

// Thrown by the fatal helpers and caught only by each program's main (or a test or fuzz
// harness), which returns `status` as the exit status.
struct ProcessExit {
  int status;
};

// Prints the formatted message on `stream`, flushes it and ends the process with status 1.
[[noreturn]] void fatal(std::FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Ends the process with `status` without printing anything.
[[noreturn]] void end_process(int status);

// A program's main: runs `entry` and returns its status, or the status of a fatal condition;
// memory exhaustion (std::bad_alloc) prints "Not enough memory...\n" on the console and gives
// status 1.
int run_main(int (*entry)(int, char**), int argc, char** argv);

}  // namespace programs
