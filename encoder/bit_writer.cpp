#include "encoder/bit_writer.h"

#include "format/memory.h"

namespace encoder {
namespace {

void advance(BitWriter& w) {
  w.bits_free = 8;
  if (--w.byte_pos < 0) flush_bytes(w, 4);
  w.bytes[w.byte_pos] = 0;
}

}  // namespace

void start_bit_writer(BitWriter& w, std::unique_ptr<ByteSink> sink, int capacity) {
  w.sink = std::move(sink);
  w.bytes = format::obtain_array<uint8_t>(static_cast<std::size_t>(capacity));
  w.capacity = capacity;
  w.byte_pos = capacity - 1;
  w.bits_free = 8;
  w.total_bits = 0;
}

void write_bit_at_edge(BitWriter& w, uint32_t value) {
  ++w.total_bits;
  w.bytes[w.byte_pos] |= static_cast<uint8_t>((value & 1) << (w.bits_free - 1));
  if (--w.bits_free == 0) advance(w);
}

void write_bits_at_edge(BitWriter& w, uint32_t value, int n_bits) {
  // No field is wider than 32 bits; a wider request writes its low 32.
  if (n_bits > 32) n_bits = 32;
  w.total_bits += static_cast<uint32_t>(n_bits);
  while (n_bits > 0) {
    const int k = n_bits < w.bits_free ? n_bits : w.bits_free;
    const uint32_t chunk =
        static_cast<uint32_t>((uint64_t{value} >> (n_bits - k)) & ((1u << k) - 1));
    w.bytes[w.byte_pos] |= static_cast<uint8_t>(chunk << (w.bits_free - k));
    w.bits_free -= k;
    if (w.bits_free == 0) advance(w);
    n_bits -= k;
  }
}

uint32_t bits_written(const BitWriter& w) { return w.total_bits; }

namespace {

// Hands bytes capacity - 1 down to capacity - count to the sink in one put.
void put_finished(BitWriter& w, int count) {
  // Bytes leave in descending index order, which is stream order; stage them for one put.
  uint8_t staged[WRITER_BUFFER_SIZE];
  for (int i = 0; i < count; ++i) staged[i] = w.bytes[w.capacity - 1 - i];
  w.sink->put(staged, static_cast<std::size_t>(count));
}

}  // namespace

void flush_bytes(BitWriter& w, int keep) {
  put_finished(w, w.capacity - keep);
  for (int j = keep - 1; j >= 0; --j) w.bytes[w.capacity - keep + j] = w.bytes[j];
  w.byte_pos = w.capacity - 1 - keep;
  w.bits_free = 8;
}

void drain_bit_writer(BitWriter& w) {
  // Only the byte being filled moves: the bytes below it are zeroed as the writer reaches them,
  // so copying them up (as a flush keeping them would) is work for nothing.
  const uint8_t filling = w.bytes[w.byte_pos];
  put_finished(w, w.capacity - 1 - w.byte_pos);
  w.byte_pos = w.capacity - 1;
  w.bytes[w.byte_pos] = filling;
}

void close_bit_writer(BitWriter& w) {
  flush_bytes(w, w.byte_pos);
  w.bytes.reset();
  std::unique_ptr<ByteSink> sink = std::move(w.sink);
  sink->close();
}

void close_bit_writer_whole(BitWriter& w) {
  drain_bit_writer(w);
  w.bytes.reset();
  std::unique_ptr<ByteSink> sink = std::move(w.sink);
  sink->close();
}

void write_frame_header(const format::CodingParams& params, BitWriter& w) {
  using namespace format;
  const FrameHeader& h = *params.frame_header;
  write_bits(w, SYNCWORD, SYNC_LEN);
  write_bit(w, h.id);
  write_bits(w, 4 - h.layer, LAYER_LEN);
  write_bit(w, h.has_crc ? 0 : 1);
  write_bits(w, h.bitrate_index, BITRATE_INDEX_LEN);
  write_bits(w, h.sampling_frequency, SAMPLING_FREQUENCY_LEN);
  write_bit(w, h.padding_bit);
  write_bit(w, h.private_bit);
  write_bits(w, h.mode, MODE_LEN);
  write_bits(w, h.mode_extension, MODE_EXTENSION_LEN);
  write_bit(w, h.copyright);
  write_bit(w, h.original);
  write_bits(w, h.emphasis, EMPHASIS_LEN);
}

void write_crc_word(uint32_t crc, BitWriter& w) { write_bits(w, crc, format::CRC_LEN); }

}  // namespace encoder
