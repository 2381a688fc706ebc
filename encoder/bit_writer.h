// The encoder's output: fields of 1..16 bits appended most significant bit first into a byte
// buffer that is filled from its last byte down and handed to its sink when full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "format/frame_header.h"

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
  uint8_t* bytes = nullptr;  // `capacity` bytes, from alloc_zeroed
  int capacity = 0;
  uint32_t total_bits = 0;  // bits appended since open
  int byte_pos = 0;         // byte being filled; moves down from capacity - 1
  int bits_free = 8;        // 8..1 free positions in that byte

  BitWriter() = default;
  // A writer still open here was left by a fatal condition: its sink goes without more bytes.
  ~BitWriter();
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;
};

// Starts a writer into `sink` with a zero-filled buffer of `capacity` (5..4096) bytes.
void start_bit_writer(BitWriter& writer, std::unique_ptr<ByteSink> sink, int capacity);

// Appends the lowest bit of `value`.
void write_bit(BitWriter& writer, uint32_t value);

// Appends the n_bits lowest bits of `value`, most significant first. Callers use at most 16;
// a request above 32 prints a message and still proceeds (only the low 32 bits can be written).
void write_bits(BitWriter& writer, uint32_t value, int n_bits);

// Bits appended so far, flushes included.
uint32_t bits_written(const BitWriter& writer);

// Hands the finished part of the buffer to the sink, keeping the last `keep` bytes for later.
void flush_bytes(BitWriter& writer, int keep);

// Hands every finished byte to the sink at once; the byte being filled stays.
void drain_bit_writer(BitWriter& writer);

// Hands every pending byte, the one being filled included, to the sink, closes the sink and
// releases the buffer.
void close_bit_writer(BitWriter& writer);

// The 32-bit header of the frame described by `params`.
void write_frame_header(const format::CodingParams& params, BitWriter& writer);

// The 16-bit checksum word.
void write_crc_word(uint32_t crc, BitWriter& writer);

}  // namespace encoder
