// The decoder's input: a block-buffered reader of 0..16-bit fields, most significant bit first,
// with byte-aligned search for the 12-bit syncword. Every byte of the file is delivered; only
// bits beyond its true end read as zero.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "format/memory.h"

namespace decoder {

inline constexpr int READER_BUFFER_SIZE = 32768;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Owns its file and buffer: whatever is still open when it goes is closed and released.
struct BitReader {
  std::unique_ptr<std::FILE, FileClose> file;
  format::OwnedBlock<uint8_t[]> buffer;  // `size` bytes from alloc_zeroed
  int32_t size = 0;                      // bytes each refill asks for
  int32_t fill = 0;                      // valid bytes in buffer
  uint64_t bits_read = 0;  // bits consumed since the start of the file, zeros past the end included
  int32_t next_byte = 0;   // next unread byte in buffer
  uint32_t bit_window = 0;  // the low `window_bits` bits are fetched but not yet consumed
  int32_t window_bits = 0;  // 0..23
  bool last_block = false;  // a refill returned fewer bytes than asked for; no further refill
  bool at_end = false;      // a read needed bits beyond the end of the file
};

// Opens `path` for binary reading with a zero-filled buffer of `buffer_size` (>= 1) bytes.
// Fatal with "Could not open '%s'...\n" on standard output when the file cannot be opened.
void open_bit_reader(BitReader& reader, const std::string& path, int buffer_size);

// Closes the file and releases the buffer; a closed reader is left alone.
void close_bit_reader(BitReader& reader);

// The next n_bits (0..16; larger requests are served as 16) bits of the stream, first bit most
// significant. Bits past the end of the file are zero; a read that needs any of them sets
// `at_end`, and every read after that returns 0. A read error counts as the end of the file.
uint32_t read_bits(BitReader& reader, int n_bits);

// Byte-aligns (relative to the first byte of the file) and searches byte by byte for twelve 1
// bits. Returns 1 with the reader just after them, or 0 once the data ended first (`at_end`).
int find_sync(BitReader& reader);

}  // namespace decoder
