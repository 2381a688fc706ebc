// The one way a fatal condition ends either program: a message, then status 1 from main.
#pragma once

#include <cstdio>

namespace format {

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

}  // namespace format
