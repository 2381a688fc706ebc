// The decoder's input: a block-buffered reader of 0..16-bit fields, most significant bit first,
// with byte-aligned search for the 12-bit syncword. Every byte of the stream is delivered; only
// bits beyond its true end read as zero. ID3 tags are not part of the stream: ID3v2 tags at the
// start of the file are skipped, and an ID3v1 tag (the last 128 bytes) is not delivered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "decoder/id3_tags.h"

namespace decoder {

inline constexpr int READER_BUFFER_SIZE = 32768;

struct BitReader {
  std::FILE* file = nullptr;
  std::string name;           // for messages
  uint8_t* buffer = nullptr;  // `size` + ID3V1_TAG_SIZE bytes from alloc_zeroed
  int32_t size = 0;           // bytes each refill asks for
  int32_t fill = 0;           // bytes in buffer that belong to the stream
  int32_t held = 0;  // bytes after `fill` held back until the end is known: an ID3v1 tag or not
  uint64_t bits_read = 0;  // bits consumed since the start of the file, zeros past the end included
  int32_t next_byte = 0;   // next unread byte in buffer
  uint64_t bit_window = 0;  // the low `window_bits` bits are fetched but not yet consumed
  int32_t window_bits = 0;  // 0..64
  bool last_block = false;  // a refill returned fewer bytes than asked for; no further refill
  bool at_end = false;      // a read needed bits beyond the end of the file

  BitReader() = default;
  ~BitReader();  // closes and releases whatever is still open
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;
};

// Opens `path` for a fresh reader, for binary reading with a zero-filled buffer of `buffer_size`
// (>= 1) bytes and skips the ID3v2 tags at its start: one, and any that directly follow it (a tag
// that runs past the end of the file takes the whole file). Fatal with "Could not open '%s'...\n"
// on standard output when the file cannot be opened or is a directory, and later with "Could not
// read '%s'...\n" when a read fails (rather than meeting the end of the file).
void open_bit_reader(BitReader& reader, const std::string& path, int buffer_size);

// Closes the file and releases the buffer; a closed reader is left alone.
void close_bit_reader(BitReader& reader);

// The next n_bits (0..16; larger requests are served as 16) bits of the stream, first bit most
// significant. Bits past the end of the file are zero; a read that needs any of them sets
// `at_end`, and every read after that returns 0.
uint32_t read_bits(BitReader& reader, int n_bits);

// Byte-aligns (relative to the first byte of the file) and searches byte by byte for twelve 1
// bits. Returns 1 with the reader just after them, or 0 once the data ended first (`at_end`).
int find_sync(BitReader& reader);

}  // namespace decoder
