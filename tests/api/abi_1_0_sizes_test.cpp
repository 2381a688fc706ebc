// The 1.0 struct sizes the library takes for granted, checked against the 1.0 headers: a size
// worked out from today's structs would follow today's padding, not the old one's.
#include <cstddef>
#include <cstdint>

#include "api/release_sizes.h"

namespace abi_1_0 {
#include "abi-1.0/ostrel/common.h"
#include "abi-1.0/ostrel/decoder.h"
#include "abi-1.0/ostrel/encoder.h"
}  // namespace abi_1_0

static_assert(sizeof(abi_1_0::ostrel_settings) == api::SETTINGS_SIZE_1_0);
static_assert(sizeof(abi_1_0::ostrel_frame_info) == api::FRAME_INFO_SIZE_1_0);
