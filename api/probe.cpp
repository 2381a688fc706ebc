// Whether bytes begin as an MPEG audio stream does: a frame header confirmed by the next one.
#include "format/frame_header.h"
#include "ostrel/decoder.h"

extern "C" int ostrel_probe_frames(const void* data, size_t size, int complete) {
  if (!data || size < 4) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  format::FrameHeader first, next;
  if (!format::valid_header_at(bytes, first)) return 0;
  const auto length = static_cast<size_t>(format::frame_length_bytes(first));
  if (length <= size && size - length >= 4)
    return format::valid_header_at(bytes + length, next) && format::same_stream(first, next);
  return complete && length <= size;
}
