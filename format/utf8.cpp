/*
 * Checks text by stepping from one character to the next, with char_length measuring and
 * validating each, until the end or the first malformed one; empty text is valid.
 */
#include "format/utf8.h"

#include <cstdint>

namespace format {
namespace {

// The length of the character at `p` (of `left` bytes), 0 when it is not well formed.
std::size_t char_length(const unsigned char* p, std::size_t left) {
  const unsigned b = p[0];
  std::size_t n;
  uint32_t min, value;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) {
    n = 2, min = 0x80, value = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, min = 0x800, value = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, value = b & 0x07;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is refused before its missing bytes are read.
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = value << 6 | (p[i] & 0x3F);
  }
  // The bytes C0 80 decode to 0, below the two-byte minimum 0x80, so they are refused.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool valid_utf8(const char* text, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < size;) {
    const std::size_t n = char_length(p + i, size - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace format
