// The encoder program's output file: the stream's bytes written in the pieces the encoder's
// buffer has always left in, so that a full disk ends the run at the same point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace programs::ostrel {

inline constexpr std::size_t OUTPUT_BUFFER_SIZE = 4096;  // bytes held before a write
inline constexpr std::size_t OUTPUT_KEPT = 4;            // of them, held back at each write

struct OutputFile {
  std::FILE* file = nullptr;  // open for binary writing
  std::string name;           // for messages
  std::vector<uint8_t> pending;

  OutputFile() = default;
  ~OutputFile();  // closes a file a fatal condition left open, writing nothing more
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
};

// Queues `n` bytes of the stream; whenever OUTPUT_BUFFER_SIZE bytes wait, all but the last
// OUTPUT_KEPT are written and pushed out. A failed write is fatal with "Could not write '%s'...\n"
// on the console.
void write_output(OutputFile& output, const uint8_t* bytes, std::size_t n);

// Writes what waits and closes the file; failures as for write_output.
void close_output(OutputFile& output);

}  // namespace programs::ostrel
