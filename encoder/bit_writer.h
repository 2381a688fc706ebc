// The encoder's output: fields of 1..16 bits appended most significant bit first into a byte
// buffer that is filled from its last byte down and written to the file when full.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "format/frame_header.h"

namespace encoder {

inline constexpr int WRITER_BUFFER_SIZE = 4096;

struct BitWriter {
  std::FILE* file = nullptr;
  std::string name;          // for messages
  uint8_t* bytes = nullptr;  // `capacity` bytes, from alloc_zeroed
  int capacity = 0;
  uint32_t total_bits = 0;  // bits appended since open
  int byte_pos = 0;         // byte being filled; moves down from capacity - 1
  int bits_free = 8;        // 8..1 free positions in that byte

  BitWriter() = default;
  // A writer still open here was left by a fatal condition: it is closed, nothing more written.
  ~BitWriter();
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;
};

// Takes over `file`, open for binary writing under `name`, with a zero-filled buffer of
// `capacity` (5..4096) bytes.
void open_bit_writer(BitWriter& writer, std::FILE* file, const std::string& name, int capacity);

// Appends the lowest bit of `value`.
void write_bit(BitWriter& writer, uint32_t value);

// Appends the n_bits lowest bits of `value`, most significant first. Callers use at most 16;
// a request above 32 prints a message and still proceeds (only the low 32 bits can be written).
void write_bits(BitWriter& writer, uint32_t value, int n_bits);

// Bits appended so far, flushes included.
uint32_t bits_written(const BitWriter& writer);

// Writes the finished part of the buffer to the file, keeping the last `keep` bytes for later.
// A failed write is fatal: "Could not write '%s'...\n" on standard output.
void flush_bytes(BitWriter& writer, int keep);

// Writes every pending byte, the one being filled included, closes the file and releases the
// buffer. A failed write or close is fatal as for flush_bytes.
void close_bit_writer(BitWriter& writer);

// The 32-bit header of the frame described by `params`.
void write_frame_header(const format::CodingParams& params, BitWriter& writer);

// The 16-bit checksum word.
void write_crc_word(uint32_t crc, BitWriter& writer);

}  // namespace encoder
