// Whether bytes begin as an MPEG audio stream does: a frame header confirmed by the next.
#include <cstdint>

#include "format/frame_header.h"
#include "ostrel/decoder.h"

namespace {

// A valid header at `at` (all four bytes inside), unpacked into `header`.
bool valid_header_at(const uint8_t* bytes, size_t size, size_t at, format::FrameHeader& header) {
  if (at > size || size - at < 4) return false;
  const uint32_t word = static_cast<uint32_t>(bytes[at]) << 24 |
                        static_cast<uint32_t>(bytes[at + 1]) << 16 |
                        static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
  if (!format::has_syncword(word)) return false;
  header = format::unpack_header(word);
  return format::is_valid_header(header);
}

}  // namespace

extern "C" int ostrel_probe_frames(const void* data, size_t size, int complete) {
  if (!data) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  format::FrameHeader first, next;
  if (!valid_header_at(bytes, size, 0, first)) return 0;
  const auto length = static_cast<size_t>(format::frame_length_bytes(first));
  if (valid_header_at(bytes, size, length, next))
    return next.id == first.id && next.layer == first.layer &&
           next.sampling_frequency == first.sampling_frequency;
  return complete && length <= size && size - length < 4;
}
