// The plain search for a frame's syncword on a bit reader, which the tests use to step through
// streams they build.
#pragma once

#include "decoder/bit_reader.h"

namespace reference {

// Byte-aligns (relative to the first byte of the stream) and searches byte by byte for twelve 1
// bits. Returns 1 with the reader just after them, or 0 once the data ended first (`at_end`).
int find_sync(decoder::BitReader& reader);

}  // namespace reference
