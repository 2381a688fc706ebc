/*
 * Copies a label byte by byte with '?' in place of control characters; one check of the whole
 * label decides whether bytes above 0x7F pass.
 */
#include "programs/palvo/label_text.h"

#include "ostrel/encoder.h"

namespace programs::palvo {

std::string printable_label(const char* label, std::size_t size, int charset) {
  const bool utf8 = charset == OSTREL_CHARSET_UTF8 &&
                    ostrel_check_label(label, size, OSTREL_CHARSET_UTF8) == OSTREL_OK;
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(label[i]);
    const bool c1 = utf8 && b == 0xC2 && i + 1 < size &&
                    static_cast<unsigned char>(label[i + 1]) < 0xA0;  // U+0080..U+009F
    // Both bytes go for one '?': C2 9B becomes '?', while C2 A9 is copied whole.
    if (c1) {
      out += '?';
      ++i;
    } else if (b < 0x20 || b == 0x7F || (b > 0x7F && !utf8)) {
      out += '?';
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace programs::palvo
