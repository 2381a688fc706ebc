// The line of English for each return code.
#include "ostrel/common.h"

extern "C" {

// Returns string literals, which live as long as the program: the caller must not free or change
// them. The result is never null, so it can be printed directly.
const char* ostrel_error_string(int code) {
  switch (code) {
    case OSTREL_OK:
      return "success";
    case OSTREL_NEED_INPUT:
      return "more input is needed";
    case OSTREL_END:
      return "end of the stream";
    case OSTREL_ERROR_INVALID_ARGUMENT:
      return "invalid argument";
    case OSTREL_ERROR_SAMPLE_RATE:
      return "sampling rate not supported";
    case OSTREL_ERROR_BITRATE:
      return "bitrate not allowed for this layer and mode";
    case OSTREL_ERROR_BUFFER_TOO_SMALL:
      return "output buffer too small";
    case OSTREL_ERROR_FINISHED:
      return "already finished";
    case OSTREL_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case OSTREL_ERROR_RESOURCE:
      return "system resource unavailable";
    // Catches any value without a case above, so callers may pass codes they don't recognise.
    default:
      return "unknown code";
  }
}

}  // extern "C"
