// The encoder's output: fields of 1..16 bits appended most significant bit first into a byte
// buffer that is filled from its last byte down and handed to its sink when full.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "format/frame_header.h"
#include "format/memory.h"

namespace encoder {

inline constexpr int WRITER_BUFFER_SIZE = 4096;

// Where finished bytes go, in stream order (a file, for the program).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void put(const uint8_t* bytes, std::size_t n) = 0;
  // After the last bytes.
  virtual void close() {}
};

struct BitWriter {
  std::unique_ptr<ByteSink> sink;
  format::OwnedBlock<uint8_t[]> bytes;  // `capacity` bytes
  int capacity = 0;
  uint32_t total_bits = 0;  // bits appended since open
  int byte_pos = 0;         // byte being filled; moves down from capacity - 1
  int bits_free = 8;        // 8..1 free positions in that byte
};

// Starts a writer into `sink` with a zero-filled buffer of `capacity` (5..4096) bytes.
void start_bit_writer(BitWriter& writer, std::unique_ptr<ByteSink> sink, int capacity);

// The slow paths of write_bit and write_bits: a field that fills the byte being filled, or one
// near the buffer's low end or longer than 32 bits.
void write_bit_at_edge(BitWriter& writer, uint32_t value);
void write_bits_at_edge(BitWriter& writer, uint32_t value, int n_bits);

// Appends the lowest bit of `value`.
inline void write_bit(BitWriter& writer, uint32_t value) {
  if (writer.bits_free == 1) return write_bit_at_edge(writer, value);
  ++writer.total_bits;
  --writer.bits_free;
  writer.bytes[writer.byte_pos] |= static_cast<uint8_t>((value & 1) << writer.bits_free);
}

// Appends the n_bits lowest bits of `value`, most significant first. Fields up to 32 bits are
// exact; a request above 32 writes 32 (no field is wider). Inline: a frame has thousands of short
// fields. The buffer fills downwards, so the byte being filled and the seven after it in the stream
// are a little-endian word read backwards; the bytes below the one being filled are zeroed as the
// writer reaches them, as here.
inline void write_bits(BitWriter& writer, uint32_t value, int n_bits) {
  if (std::endian::native != std::endian::little || static_cast<unsigned>(n_bits) > 32 ||
      writer.byte_pos < 7)
    return write_bits_at_edge(writer, value, n_bits);
  uint8_t* at = writer.bytes.get() + writer.byte_pos - 7;
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  const uint64_t field = value & ((uint64_t{1} << n_bits) - 1);
  word = (word & 0xFF00000000000000u) | field << (56 + writer.bits_free - n_bits);
  std::memcpy(at, &word, sizeof word);
  const int used = 8 - writer.bits_free + n_bits;  // 0..39 bits from the top of that byte
  writer.total_bits += static_cast<uint32_t>(n_bits);
  writer.byte_pos -= used >> 3;
  writer.bits_free = 8 - (used & 7);
}

// Bits appended so far, flushes included.
uint32_t bits_written(const BitWriter& writer);

// Hands the finished part of the buffer to the sink, keeping the last `keep` bytes for later.
void flush_bytes(BitWriter& writer, int keep);

// Hands every finished byte to the sink at once; the byte being filled stays.
void drain_bit_writer(BitWriter& writer);

// Hands every pending byte, the one being filled included, to the sink, closes the sink and
// releases the buffer.
void close_bit_writer(BitWriter& writer);

// As close_bit_writer, but the byte being filled, which must hold no bits, is dropped: a stream
// of whole frames and nothing after them.
void close_bit_writer_whole(BitWriter& writer);

// The 32-bit header of the frame described by `params`.
void write_frame_header(const format::CodingParams& params, BitWriter& writer);

// The 16-bit checksum word.
void write_crc_word(uint32_t crc, BitWriter& writer);

}  // namespace encoder
