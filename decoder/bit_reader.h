// The decoder's input: a reader of 0..16-bit fields, most significant bit first, over blocks of
// bytes in memory. Every byte of the stream is delivered; only bits beyond its true end read as
// zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decoder {

// The bytes are the owner's: it may move them, or add to them, between reads, as long as it
// points `buffer` and `fill` at them again.
struct BitReader {
  const uint8_t* buffer = nullptr;  // the stream's bytes from where the owner keeps them
  std::size_t fill = 0;
  std::size_t next_byte = 0;  // next unread byte in buffer
  uint64_t bits_read =
      0;  // bits consumed since the start of the stream, zeros past the end included
  uint64_t bit_window = 0;  // the low `window_bits` bits are fetched but not yet consumed
  int32_t window_bits = 0;  // 0..64
  bool at_end = false;      // a read needed bits beyond the end of the data
};

// A reader at the start of the `size` bytes at `data`.
void start_bit_reader(BitReader& reader, const uint8_t* data, std::size_t size);

// Tops the window up to at least n_bits (1..16) bits when it holds fewer: the slow path of
// read_bits.
void refill_bit_window(BitReader& reader, int n_bits);

// The next n_bits (0..16; larger requests are served as 16) bits of the stream, first bit most
// significant. Bits past the end of the data are zero; a read that needs any of them sets
// `at_end`, and every read after that returns 0. Inline: the parser reads thousands of short
// fields per frame, mostly from a window that already holds them.
inline uint32_t read_bits(BitReader& reader, int n_bits) {
  if (n_bits <= 0) return 0;
  if (n_bits > 16) n_bits = 16;
  reader.bits_read += static_cast<uint64_t>(n_bits);
  if (reader.window_bits < n_bits) refill_bit_window(reader, n_bits);
  reader.window_bits -= n_bits;
  return static_cast<uint32_t>(reader.bit_window >> reader.window_bits) &
         ((uint32_t{1} << n_bits) - 1);
}

}  // namespace decoder
