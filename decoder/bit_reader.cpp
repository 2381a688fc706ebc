#include "decoder/bit_reader.h"

#include "format/frame_header.h"

namespace decoder {
namespace {

constexpr uint16_t BIT_MASK[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                   0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                   0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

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

void skip_to_byte(BitReader& r, std::size_t byte) {
  const uint64_t position = 8 * uint64_t{r.next_byte} - static_cast<uint64_t>(r.window_bits);
  r.bits_read += 8 * uint64_t{byte} - position;
  r.next_byte = byte;
  r.bit_window = 0;
  r.window_bits = 0;
}

uint32_t read_bits(BitReader& r, int n_bits) {
  if (n_bits <= 0) return 0;
  if (n_bits > 16) n_bits = 16;
  r.bits_read += static_cast<uint64_t>(n_bits);
  if (r.window_bits < n_bits) {
    // Top the window up with bytes already in the buffer; only a field that needs more than
    // the buffer holds meets the end, at the same place in the stream as one byte at a time
    // would.
    while (r.window_bits <= 56 && r.next_byte < r.fill) {
      r.bit_window = (r.bit_window << 8) | r.buffer[r.next_byte++];
      r.window_bits += 8;
    }
    while (r.window_bits < n_bits) fetch_byte(r);
  }
  r.window_bits -= n_bits;
  return (r.bit_window >> r.window_bits) & BIT_MASK[n_bits];
}

int find_sync(BitReader& r) {
  const int misalign = static_cast<int>(r.bits_read % 8);
  if (misalign != 0) read_bits(r, 8 - misalign);
  uint32_t word = read_bits(r, format::SYNC_LEN);
  while (word != format::SYNCWORD) {
    if (r.at_end) return 0;
    word = ((word << 8) | read_bits(r, 8)) & format::SYNCWORD;
  }
  return r.at_end ? 0 : 1;
}

}  // namespace decoder
