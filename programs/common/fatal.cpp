/*
 * Ends a run by throwing ProcessExit up to run_main, so destructors on the way still run, and
 * holds the process-wide stream for console lines.
 */
#include "programs/common/fatal.h"

#include <cstdarg>
#include <new>

namespace programs {
namespace {

std::FILE* console_stream = stdout;

}  // namespace

std::FILE* console() { return console_stream; }

void set_console(std::FILE* stream) { console_stream = stream; }

void fatal(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
  std::fflush(stream);
  throw ProcessExit{1};
}

void end_process(int status) { throw ProcessExit{status}; }

int run_main(int (*entry)(int, char**), int argc, char** argv) {
  try {
    return entry(argc, argv);
  } catch (const ProcessExit& exit) {
    // Only ProcessExit and std::bad_alloc become a status; other exceptions pass through.
    return exit.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(console(), "Not enough memory...\n");
    std::fflush(console());
    return 1;
  }
}

}  // namespace programs
