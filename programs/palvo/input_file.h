// The decoder program's input file, read in blocks that go to the library's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace programs::palvo {

inline constexpr std::size_t INPUT_BLOCK_SIZE = 32768;  // bytes per read
inline constexpr std::size_t INPUT_FIRST_READ = 10;     // read before the output is created

struct InputFile {
  std::FILE* file = nullptr;
  std::string name;  // for messages

  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
};

// Opens `path` for binary reading. Fatal with "Could not open '%s'...\n" on the console when
// it cannot be opened or is a directory.
void open_input_file(InputFile& input, const std::string& path);

// Reads up to `n` bytes into `dest`; fewer at the end of the file, or where a read failed
// (std::ferror on `file`), which the caller ends with read_failed once the console is settled.
std::size_t read_input(InputFile& input, uint8_t* dest, std::size_t n);

// Fatal with "Could not read '%s'...\n".
[[noreturn]] void read_failed(const InputFile& input);

// Closes the file; a closed input is left alone.
void close_input_file(InputFile& input);

}  // namespace programs::palvo
