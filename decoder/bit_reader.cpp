#include "decoder/bit_reader.h"

#include <cstring>

namespace decoder {
namespace {

// Appends the next byte of the stream to the window, or a zero byte once it is exhausted.
void fetch_byte(BitReader& r) {
  uint32_t byte = 0;
  if (r.next_byte < r.fill)
    byte = r.buffer[r.next_byte++];
  else
    r.at_end = true;
  r.bit_window = (r.bit_window << 8) | byte;
  r.window_bits += 8;
}

}  // namespace

void start_bit_reader(BitReader& r, const uint8_t* data, std::size_t size) {
  r = BitReader{};
  r.buffer = data;
  r.fill = size;
}

void refill_bit_window(BitReader& r, int n_bits) {
  // Top the window up with bytes already in the buffer; only a field that needs more than the
  // buffer holds meets the end, at the same place in the stream as one byte at a time would.
  // With eight bytes left, the bytes the loop below would take (window_bits is below 16 here)
  // come from one load.
  if (r.fill - r.next_byte >= 8 && r.next_byte <= r.fill) {
    uint64_t word;
    std::memcpy(&word, r.buffer + r.next_byte, 8);
    word = __builtin_bswap64(word);
    const int take = (64 - r.window_bits) >> 3;
    r.bit_window = take == 8 ? word : (r.bit_window << (8 * take)) | (word >> (64 - 8 * take));
    r.window_bits += 8 * take;
    r.next_byte += static_cast<std::size_t>(take);
    return;
  }
  while (r.window_bits <= 56 && r.next_byte < r.fill) {
    r.bit_window = (r.bit_window << 8) | r.buffer[r.next_byte++];
    r.window_bits += 8;
  }
  while (r.window_bits < n_bits) fetch_byte(r);
}

}  // namespace decoder
