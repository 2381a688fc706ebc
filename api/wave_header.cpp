// The 44-byte header of a 16-bit PCM WAVE file.
#include <algorithm>

#include "ostrel/wave.h"

namespace {

// Writes the header field by field, low byte first, each put returning the position for the next
// so that the order of calls is the layout, with sizes beyond this limit written as the limit.
constexpr uint64_t SIZE_LIMIT = 0xFFFFFFFF;
constexpr uint32_t FORMAT_PCM = 1;
constexpr uint32_t FMT_SIZE = 16;
constexpr uint32_t BITS = 16;
// 44 bytes less 4 for "RIFF" and 4 for the size itself.
constexpr uint32_t HEADER_AFTER_RIFF_SIZE = 36;  // the header's bytes after the RIFF size

unsigned char* put(unsigned char* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) *p++ = static_cast<unsigned char>(v >> (8 * i));
  return p;
}

unsigned char* put_id(unsigned char* p, const char* id) { return std::copy_n(id, 4, p); }

}  // namespace

extern "C" void ostrel_wave_header(unsigned char* out, int channel_count, uint32_t sample_rate,
                                   uint64_t data_bytes) {
  if (!out) return;
  // Any count other than 1 is written as 2.
  const uint32_t channels = channel_count == 1 ? 1 : 2;
  const auto held = [](uint64_t v) { return static_cast<uint32_t>(std::min(v, SIZE_LIMIT)); };
  unsigned char* p = put_id(out, "RIFF");
  // Compared before adding, since a data_bytes near the 64-bit maximum would wrap to a small size.
  p = put(p, held(data_bytes > SIZE_LIMIT ? SIZE_LIMIT : data_bytes + HEADER_AFTER_RIFF_SIZE), 4);
  p = put_id(put_id(p, "WAVE"), "fmt ");
  p = put(p, FMT_SIZE, 4);
  p = put(p, FORMAT_PCM, 2);
  p = put(p, channels, 2);
  p = put(p, sample_rate, 4);
  // Bytes per second: 44100 Hz with 2 channels gives 176400.
  p = put(p, sample_rate * channels * BITS / 8, 4);
  p = put(p, channels * BITS / 8, 2);
  p = put(p, BITS, 2);
  p = put(put_id(p, "data"), held(data_bytes), 4);
}
