#include <cstddef>
#include <cstdint>

#include "fuzz/harness.h"

// Passes each libFuzzer input to encode_bytes; the exit status is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::encode_bytes(data, size);
  return 0;
}
