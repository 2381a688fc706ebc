/*
 * Ends the program by throwing ProcessExit, and holds the stream console returns, stdout until
 * set_console changes it.
 */
#include "format/fatal.h"

#include <cstdarg>

namespace format {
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
  // Flushed first, so the message is out before unwinding starts.
  std::fflush(stream);
  throw ProcessExit{1};
}

void end_process(int status) { throw ProcessExit{status}; }

}  // namespace format
