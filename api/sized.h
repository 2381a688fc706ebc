// Structs the caller allocates come with their size: one from an older header holds a prefix of
// today's fields, one from a newer header also fields this library does not know.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "api/release_sizes.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace api {

// Today's structs hold the earlier releases' fields first, and those structs' padding.
template <typename T>
constexpr bool holds(std::size_t end_of_last_field, std::size_t old_size) {
  return end_of_last_field <= old_size && old_size <= sizeof(T);
}
static_assert(holds<ostrel_settings>(offsetof(ostrel_settings, crc) + sizeof(int),
                                     SETTINGS_SIZE_1_0));
static_assert(holds<ostrel_frame_info>(offsetof(ostrel_frame_info, original) + sizeof(int),
                                       FRAME_INFO_SIZE_1_0));
static_assert(holds<ostrel_decoder_settings>(offsetof(ostrel_decoder_settings, half_rate) +
                                                 sizeof(int),
                                             DECODER_SETTINGS_SIZE_1_1));
// The structs of 1.3 are today's whole.
static_assert(sizeof(ostrel_decoder_stats) == STATS_SIZE_1_3);
static_assert(sizeof(ostrel_stream_info) == STREAM_INFO_SIZE_1_3);

// Reads the caller's `size` bytes over `out`, which holds the defaults of the fields an older
// struct lacks. False, with `out` unchanged, when size is below `smallest` or a field this
// library does not know is not zero (a setting it cannot honour).
template <typename T>
bool read_sized(const void* in, size_t size, size_t smallest, T& out) {
  if (!in || size < smallest) return false;
  const auto* bytes = static_cast<const unsigned char*>(in);
  if (size > sizeof(T) &&
      std::any_of(bytes + sizeof(T), bytes + size, [](unsigned char b) { return b != 0; }))
    return false;
  std::memcpy(&out, in, std::min(size, sizeof(T)));
  return true;
}

// Writes exactly `size` bytes of the caller's struct: today's fields that fit, zero past them.
template <typename T>
void write_sized(const T& value, void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  const size_t known = std::min(size, sizeof(T));
  std::memcpy(bytes, &value, known);
  std::memset(bytes + known, 0, size - known);
}

}  // namespace api
