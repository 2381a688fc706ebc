/*
 * Holds the input handle from opening to closing; a short read is returned as it is, and the
 * caller tells the end of the file from an error.
 */
#include "programs/palvo/input_file.h"

#include "programs/common/fatal.h"
#include "programs/common/files.h"

namespace programs::palvo {

InputFile::~InputFile() { close_input_file(*this); }

void open_input_file(InputFile& input, const std::string& path) {
  input.name = path;
  input.file = programs::open_input(path);
  if (!input.file) programs::fatal(programs::console(), "Could not open '%s'...\n", path.c_str());
}

std::size_t read_input(InputFile& input, uint8_t* dest, std::size_t n) {
  return std::fread(dest, 1, n, input.file);
}

void read_failed(const InputFile& input) {
  programs::fatal(programs::console(), "Could not read '%s'...\n", input.name.c_str());
}

void close_input_file(InputFile& input) {
  if (input.file) std::fclose(input.file);
  // Clearing the handle lets the destructor run after an explicit close without closing the file
  // twice.
  input.file = nullptr;
}

}  // namespace programs::palvo
