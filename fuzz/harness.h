// Drives each program's real entry on arbitrary bytes, as the fuzzers and the regression replay do.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Byte 0 picks the output (bit 0: raw, bit 1: half rate); the rest is the stream palvo decodes.
// Returns palvo's exit status.
int decode_bytes(const uint8_t* data, size_t size);

// Bytes 0 and 1 pick layer, mode, model, rate, bitrate and flags among the settings the command
// line accepts; the rest is the input file (WAVE or headerless PCM). Returns ostrel's exit status.
int encode_bytes(const uint8_t* data, size_t size);

}  // namespace fuzzing
