// The decoder program's input: a bit reader fed from a file, one block at a time. ID3 tags are
// not part of the stream: ID3v2 tags at the start of the file are skipped, and an ID3v1 tag
// (the last 128 bytes) is not delivered.
#pragma once

#include <cstdio>
#include <string>

#include "decoder/bit_reader.h"

namespace decoder {

// Opens `path` for binary reading, read in blocks of `buffer_size` (>= 1) bytes, and skips the
// ID3v2 tags at its start: one, and any that directly follow it (a tag that runs past the end
// of the file takes the whole file). Returns the open file, for identity checks only: the
// reader owns it and close_bit_reader closes it.
// Fatal with "Could not open '%s'...\n" on the console when the file cannot be opened or is a
// directory, and later with "Could not read '%s'...\n" when a read fails (rather than meeting
// the end of the file).
std::FILE* open_bit_reader(BitReader& reader, const std::string& path, int buffer_size);

}  // namespace decoder
