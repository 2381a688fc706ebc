#include "decoder/bit_reader.h"

#include <cstring>

#include "format/fatal.h"
#include "format/files.h"
#include "format/frame_header.h"
#include "format/memory.h"

namespace decoder {
namespace {

constexpr uint16_t BIT_MASK[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                   0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                   0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// fread that tells a failed read from the end of the file.
std::size_t read_block(BitReader& r, uint8_t* dest, std::size_t n) {
  const std::size_t got = std::fread(dest, 1, n, r.file);
  if (got < n && std::ferror(r.file))
    format::fatal(format::console(), "Could not read '%s'...\n", r.name.c_str());
  return got;
}

// Called once the stream's bytes in buffer are used up. The held-back bytes move to the front
// and the next block follows them; until the end of the file the last ID3V1_TAG_SIZE bytes are
// held back again, since only the end tells whether they are a tag.
void refill_buffer(BitReader& r) {
  if (r.last_block) return;
  std::memmove(r.buffer, r.buffer + r.fill, static_cast<std::size_t>(r.held));
  const std::size_t got = read_block(r, r.buffer + r.held, static_cast<std::size_t>(r.size));
  const int32_t total = r.held + static_cast<int32_t>(got);
  r.next_byte = 0;
  if (got < static_cast<std::size_t>(r.size)) {
    r.last_block = true;
    const bool tagged = total >= ID3V1_TAG_SIZE && is_id3v1_tag(r.buffer + total - ID3V1_TAG_SIZE);
    r.fill = tagged ? total - ID3V1_TAG_SIZE : total;
    r.held = 0;
  } else {
    r.fill = total > ID3V1_TAG_SIZE ? total - ID3V1_TAG_SIZE : 0;
    r.held = total - r.fill;
  }
}

// Reads and drops n bytes; false when the file ends first.
bool drop_bytes(BitReader& r, uint64_t n) {
  const std::size_t capacity = static_cast<std::size_t>(r.size) + ID3V1_TAG_SIZE;
  while (n > 0) {
    const std::size_t want = n < capacity ? static_cast<std::size_t>(n) : capacity;
    if (read_block(r, r.buffer, want) < want) return false;
    n -= want;
  }
  return true;
}

// Skips the ID3v2 tags at the start of the file. The bytes read after them are held back at
// the front of the buffer, where the first refill finds them.
void skip_leading_tags(BitReader& r) {
  for (;;) {
    const std::size_t got = read_block(r, r.buffer, ID3V2_HEADER_SIZE);
    const uint64_t length = got == ID3V2_HEADER_SIZE ? id3v2_tag_length(r.buffer) : 0;
    if (length == 0) {
      r.held = static_cast<int32_t>(got);
      return;
    }
    if (!drop_bytes(r, length - ID3V2_HEADER_SIZE)) {
      r.last_block = true;  // the tag takes the rest of the file
      return;
    }
  }
}

// Appends the next byte of the stream to the window, or a zero byte once it is exhausted.
void fetch_byte(BitReader& r) {
  while (r.next_byte >= r.fill && !r.last_block) refill_buffer(r);
  uint32_t byte = 0;
  if (r.next_byte < r.fill)
    byte = r.buffer[r.next_byte++];
  else
    r.at_end = true;
  r.bit_window = (r.bit_window << 8) | byte;
  r.window_bits += 8;
}

}  // namespace

BitReader::~BitReader() { close_bit_reader(*this); }

void open_bit_reader(BitReader& r, const std::string& path, int buffer_size) {
  r.name = path;
  r.file = format::open_input(path);
  if (!r.file) format::fatal(format::console(), "Could not open '%s'...\n", path.c_str());
  r.buffer = static_cast<uint8_t*>(
      format::alloc_zeroed(static_cast<std::size_t>(buffer_size) + ID3V1_TAG_SIZE));
  r.size = buffer_size;
  skip_leading_tags(r);  // fill and next_byte stay 0: the first read refills
}

void close_bit_reader(BitReader& r) {
  if (r.file) std::fclose(r.file);
  r.file = nullptr;
  format::release_block(r.buffer);
}

uint32_t read_bits(BitReader& r, int n_bits) {
  if (n_bits <= 0) return 0;
  if (n_bits > 16) n_bits = 16;
  r.bits_read += static_cast<uint64_t>(n_bits);
  if (r.window_bits < n_bits) {
    // Top the window up with bytes already in the buffer; only a field that needs more than
    // the buffer holds refills it, or meets the end, at the same place in the stream as one
    // byte at a time would.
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
