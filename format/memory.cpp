#include "format/memory.h"

#include <cstdarg>
#include <cstdlib>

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
  std::fflush(stream);
  throw ProcessExit{1};
}

void end_process(int status) { throw ProcessExit{status}; }

void* alloc_zeroed(std::size_t n) {
  void* block = std::calloc(n ? n : 1, 1);
  if (!block) fatal(console(), "Not enough memory...\n");
  return block;
}

void release_block(void*& block) {
  if (!block) return;
  std::free(block);
  block = nullptr;
}

}  // namespace format
