// The encoder settings' rules as the C API states them: the settings check, the default bitrate
// and the lists of allowed values, each with one definition for the library and its clients.
#pragma once

#include <cstddef>

#include "ostrel/encoder.h"

namespace api {

// OSTREL_OK or the code that refuses `s`, with a line naming the field in `why` (why_size bytes,
// cut short and always terminated; nothing written when why_size is 0). Allocates nothing.
int check_settings(const ostrel_settings& s, char* why, size_t why_size);

}  // namespace api
