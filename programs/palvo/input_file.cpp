#include "programs/palvo/input_file.h"

#include "format/fatal.h"
#include "format/files.h"
#include "programs/palvo/progress.h"

namespace decoder {

InputFile::~InputFile() { close_input_file(*this); }

void open_input_file(InputFile& input, const std::string& path) {
  input.name = path;
  input.file = format::open_input(path);
  if (!input.file) format::fatal(format::console(), "Could not open '%s'...\n", path.c_str());
}

std::size_t read_input(InputFile& input, uint8_t* dest, std::size_t n) {
  const std::size_t got = std::fread(dest, 1, n, input.file);
  if (got < n && std::ferror(input.file)) {
    flush_progress();
    format::fatal(format::console(), "Could not read '%s'...\n", input.name.c_str());
  }
  return got;
}

void close_input_file(InputFile& input) {
  if (input.file) std::fclose(input.file);
  input.file = nullptr;
}

}  // namespace decoder
