/*
 * Passes each libFuzzer input to decode_bytes; the exit status is ignored.
 */
#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::decode_bytes(data, size);
  return 0;
}
