// A bit reader's window held in registers over a run of fields (a Layer II granule, a Layer I
// sample time): the fields read from it are the reader's, bit for bit; it goes back to the
// reader for a refill near the end of the data and when the run is over.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/bit_reader.h"

namespace decoder {

struct BitWindow {
  BitReader& reader;
  uint64_t bits;
  int count;

  explicit BitWindow(BitReader& r) : reader(r), bits(r.bit_window), count(r.window_bits) {}
  ~BitWindow() {
    reader.bit_window = bits;
    reader.window_bits = count;
  }
  BitWindow(const BitWindow&) = delete;
  BitWindow& operator=(const BitWindow&) = delete;

  // Makes the window hold `n` (1..48) bits where the buffer has eight bytes to spare, with the
  // fast refill of refill_bit_window inline; false where it has not (the end of the data may
  // come among the next fields, which are then read one by one).
  bool hold(int n) {
    if (count >= n) return true;
    BitReader& r = reader;
    if (r.next_byte > r.fill || r.fill - r.next_byte < 8) return false;
    uint64_t word;
    std::memcpy(&word, r.buffer + r.next_byte, 8);
    word = __builtin_bswap64(word);
    const int take = (64 - count) >> 3;  // 2..8: count is below 48
    bits = take == 8 ? word : (bits << (8 * take)) | (word >> (64 - 8 * take));
    count += 8 * take;
    r.next_byte += static_cast<std::size_t>(take);
    return true;
  }

  // The next field of `n` (1..16) bits, `mask` = 2^n - 1; HELD when hold() said the window has
  // it. The caller counts the bits read into reader.bits_read.
  template <bool HELD>
  uint32_t take(int n, uint32_t mask) {
    if (!HELD && count < n) {
      reader.bit_window = bits;
      reader.window_bits = count;
      refill_bit_window(reader, n);
      bits = reader.bit_window;
      count = reader.window_bits;
    }
    count -= n;
    return static_cast<uint32_t>(bits >> count) & mask;
  }
};

}  // namespace decoder
