// The running library's version, from the one definition in <ostrel/common.h>.
#include "ostrel/common.h"

#define OSTREL_STRINGIFY(x) #x
#define OSTREL_VERSION_TEXT(a, b, c) \
  OSTREL_STRINGIFY(a) "." OSTREL_STRINGIFY(b) "." OSTREL_STRINGIFY(c)

extern "C" {

const char* ostrel_version_string(void) {
  return OSTREL_VERSION_TEXT(OSTREL_VERSION_MAJOR, OSTREL_VERSION_MINOR, OSTREL_VERSION_PATCH);
}

uint32_t ostrel_version(void) { return OSTREL_VERSION_NUMBER; }

}  // extern "C"
