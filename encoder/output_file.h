// The encoder program's output: a bit writer whose bytes go to a file.
#pragma once

#include <string>

#include "encoder/bit_writer.h"

namespace encoder {

// Creates `name` for binary writing and starts `writer` into it with a buffer of `capacity`
// bytes. Fatal with "Could not create '%s'...\n" on standard output when the file cannot be
// created; a failed write or close later is fatal with "Could not write '%s'...\n" on standard
// output. close_bit_writer closes the file.
void open_bit_writer(BitWriter& writer, const std::string& name, int capacity);

}  // namespace encoder
