#include "decoder/bit_reader.h"

#include "format/fatal.h"
#include "format/frame_header.h"
#include "format/memory.h"

namespace decoder {
namespace {

constexpr uint16_t BIT_MASK[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                   0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                   0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

void refill_buffer(BitReader& r) {
  if (r.last_block) return;
  const std::size_t got =
      std::fread(r.buffer.get(), 1, static_cast<std::size_t>(r.size), r.file.get());
  r.fill = static_cast<int32_t>(got);
  r.next_byte = 0;
  if (r.fill < r.size) r.last_block = true;
}

// Appends the next byte of the file to the window, or a zero byte once the file is exhausted.
void fetch_byte(BitReader& r) {
  if (r.next_byte >= r.fill && !r.last_block) refill_buffer(r);
  uint32_t byte = 0;
  if (r.next_byte < r.fill)
    byte = r.buffer[r.next_byte++];
  else
    r.at_end = true;
  r.bit_window = (r.bit_window << 8) | byte;
  r.window_bits += 8;
}

}  // namespace

void open_bit_reader(BitReader& r, const std::string& path, int buffer_size) {
  r = BitReader{};
  r.file.reset(std::fopen(path.c_str(), "rb"));
  if (!r.file) format::fatal(stdout, "Could not open '%s'...\n", path.c_str());
  r.buffer = format::obtain_array<uint8_t>(static_cast<std::size_t>(buffer_size));
  r.size = buffer_size;
  r.fill = buffer_size;
  r.next_byte = buffer_size;  // the first read refills
}

void close_bit_reader(BitReader& r) {
  r.file.reset();
  r.buffer.reset();
}

uint32_t read_bits(BitReader& r, int n_bits) {
  if (n_bits <= 0) return 0;
  if (n_bits > 16) n_bits = 16;
  r.bits_read += static_cast<uint64_t>(n_bits);
  // At most 15 unconsumed bits plus 8 per fetch, so the window never holds more than 23.
  while (r.window_bits < n_bits) fetch_byte(r);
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
