// The decoder program's input: a bit reader fed from a file, one block at a time.
#pragma once

#include <string>

#include "decoder/bit_reader.h"

namespace decoder {

// Opens `path` for binary reading, read in blocks of `buffer_size` (>= 1) bytes; the file is
// closed by close_bit_reader. Fatal with "Could not open '%s'...\n" on standard output when the
// file cannot be opened.
void open_bit_reader(BitReader& reader, const std::string& path, int buffer_size);

}  // namespace decoder
