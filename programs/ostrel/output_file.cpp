/*
 * Collects stream bytes in `pending` and passes them to the file in pieces of 4092 bytes, the last
 * four of each full 4096 staying queued until more arrive or the file closes.
 */
#include "programs/ostrel/output_file.h"

#include "programs/common/fatal.h"

namespace programs::ostrel {
namespace {

[[noreturn]] void write_failed(const OutputFile& output) {
  programs::fatal(programs::console(), "Could not write '%s'...\n", output.name.c_str());
}

// Pushed on at once, so a full disk ends the run at the write that hits it.
void write_bytes(OutputFile& output, std::size_t n) {
  if (std::fwrite(output.pending.data(), 1, n, output.file) != n || std::fflush(output.file) != 0)
    write_failed(output);
  output.pending.erase(output.pending.begin(),
                       output.pending.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

OutputFile::~OutputFile() {
  if (file) std::fclose(file);
}

void write_output(OutputFile& output, const uint8_t* bytes, std::size_t n) {
  output.pending.insert(output.pending.end(), bytes, bytes + n);
  // With 5000 bytes waiting, one pass writes 4092 and leaves 908.
  while (output.pending.size() >= OUTPUT_BUFFER_SIZE)
    write_bytes(output, OUTPUT_BUFFER_SIZE - OUTPUT_KEPT);
}

void close_output(OutputFile& output) {
  write_bytes(output, output.pending.size());
  std::FILE* file = output.file;
  // Cleared before fclose, so the destructor cannot close the file again when write_failed leaves
  // by an exception.
  output.file = nullptr;
  if (std::fclose(file) != 0) write_failed(output);
}

}  // namespace programs::ostrel
