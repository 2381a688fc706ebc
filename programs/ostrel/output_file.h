// The encoder program's output: a bit writer whose bytes go to a file.
#pragma once

#include <cstdio>
#include <string>

#include "encoder/bit_writer.h"

namespace encoder {

// Takes over `file`, open for binary writing under `name`, and starts `writer` into it with a
// zero-filled buffer of `capacity` (5..4096) bytes. A failed write or close is fatal with
// "Could not write '%s'...\n" on the console. close_bit_writer closes the file.
void open_bit_writer(BitWriter& writer, std::FILE* file, const std::string& name, int capacity);

}  // namespace encoder
