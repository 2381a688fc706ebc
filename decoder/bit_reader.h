// The decoder's input: a reader of 0..16-bit fields, most significant bit first, over blocks of
// bytes in memory, with byte-aligned search for the 12-bit syncword. Every byte of the stream is
// delivered; only bits beyond its true end read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace decoder {

inline constexpr int READER_BUFFER_SIZE = 32768;

// Where the reader's blocks come from (a file, for the program). The reader asks for the next
// block only once it has used up the current one; a block may be empty.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Points `block` at the next bytes and sets `size`; returns false when no block follows.
  virtual bool next_block(const uint8_t*& block, std::size_t& size) = 0;
};

struct BitReader {
  const uint8_t* buffer = nullptr;  // the current block, `fill` bytes
  std::size_t fill = 0;
  std::size_t next_byte = 0;  // next unread byte in buffer
  uint64_t bits_read =
      0;  // bits consumed since the start of the stream, zeros past the end included
  uint64_t bit_window = 0;  // the low `window_bits` bits are fetched but not yet consumed
  int32_t window_bits = 0;  // 0..64
  bool last_block = false;  // no block follows the current one
  bool at_end = false;      // a read needed bits beyond the end of the data
  std::unique_ptr<ByteSource> source;  // null: `buffer` is all there is, or its owner refills it
};

// A reader over `size` bytes at `data`, owned by the caller. With `last` clear, the owner may
// replace buffer, fill and next_byte before the block runs out; a reader that does run out of
// a block without a source ends there.
void start_bit_reader(BitReader& reader, const uint8_t* data, std::size_t size, bool last);

// Moves the reader forward to byte `byte` of the current block, at or after its next byte
// boundary, as if the bytes before it had been read; the window is emptied.
void skip_to_byte(BitReader& reader, std::size_t byte);

// Releases the source (closing its file, if any); a closed reader is left alone.
void close_bit_reader(BitReader& reader);

// The next n_bits (0..16; larger requests are served as 16) bits of the stream, first bit most
// significant. Bits past the end of the data are zero; a read that needs any of them sets
// `at_end`, and every read after that returns 0.
uint32_t read_bits(BitReader& reader, int n_bits);

// Byte-aligns (relative to the first byte of the stream) and searches byte by byte for twelve 1
// bits. Returns 1 with the reader just after them, or 0 once the data ended first (`at_end`).
int find_sync(BitReader& reader);

}  // namespace decoder
