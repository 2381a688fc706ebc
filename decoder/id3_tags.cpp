/*
 * Recognises ID3 tags by bytes at fixed offsets, which the caller must have in memory.
 */
#include "decoder/id3_tags.h"

namespace decoder {
namespace {

constexpr uint8_t FOOTER_FLAG = 0x10;

}  // namespace

uint64_t id3v2_tag_length(const uint8_t* h) {
  if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') return 0;
  uint64_t size = 0;
  for (int i = 6; i < ID3V2_HEADER_SIZE; ++i) {
    if (h[i] >= 0x80) return 0;
    // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257.
    size = (size << 7) | h[i];
  }
  return ID3V2_HEADER_SIZE + size + ((h[5] & FOOTER_FLAG) ? ID3V2_HEADER_SIZE : 0);
}

bool is_id3v1_tag(const uint8_t* tag) { return tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G'; }

}  // namespace decoder
