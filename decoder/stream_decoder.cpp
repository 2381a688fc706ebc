#include "decoder/stream_decoder.h"

#include <algorithm>

#include "decoder/frame_parser.h"
#include "decoder/id3_tags.h"

namespace decoder {
namespace {

// Bytes after a syncword's first byte that make the frame decodable before the input ends.
constexpr std::size_t FRAME_LOOKAHEAD = (12 + MAX_FRAME_BITS + 7) / 8;

// The queued bytes the reader may see: until the end is known the last ID3V1_TAG_SIZE are held
// back, since only the end tells whether they are a tag.
std::size_t visible_bytes(const StreamDecoder& d) {
  const std::size_t size = d.queue.size();
  if (!d.finished) return size > ID3V1_TAG_SIZE ? size - ID3V1_TAG_SIZE : 0;
  const bool tagged =
      size >= ID3V1_TAG_SIZE && is_id3v1_tag(d.queue.data() + size - ID3V1_TAG_SIZE);
  return tagged ? size - ID3V1_TAG_SIZE : size;
}

// The reader reads the queue in place; feeding may have moved it.
void point_reader_at_queue(StreamDecoder& d) {
  BitReader& r = d.core.reader;
  r.buffer = d.queue.data();
  r.fill = visible_bytes(d);
}

// Drops the queued bytes of leading ID3v2 tags; true once the stream proper begins.
bool skip_leading_tags(StreamDecoder& d) {
  while (!d.tags_done) {
    const std::size_t drop =
        static_cast<std::size_t>(std::min<uint64_t>(d.tag_left, d.queue.size()));
    d.queue.erase(d.queue.begin(), d.queue.begin() + static_cast<std::ptrdiff_t>(drop));
    d.queue_offset += drop;
    d.tag_left -= drop;
    if (d.tag_left > 0 && !d.finished) return false;
    d.tag_left = 0;  // a tag that runs past the end takes the whole stream
    if (d.queue.size() < static_cast<std::size_t>(ID3V2_HEADER_SIZE)) {
      if (!d.finished) return false;
      d.tags_done = true;
      break;
    }
    d.tag_left = id3v2_tag_length(d.queue.data());
    if (d.tag_left == 0) d.tags_done = true;
  }
  point_reader_at_queue(d);
  return true;
}

// The first byte the next syncword search reads: the reader's position rounded up to a byte.
std::size_t aligned_byte(const BitReader& r) {
  return r.next_byte - static_cast<std::size_t>(r.window_bits) / 8;
}

// Drops the bytes before the reader's position once they are a good part of the queue.
void compact(StreamDecoder& d) {
  BitReader& r = d.core.reader;
  const std::size_t dead = aligned_byte(r) - (r.window_bits % 8 != 0 ? 1 : 0);
  if (dead < 65536 && 2 * dead < d.queue.size()) return;
  d.queue.erase(d.queue.begin(), d.queue.begin() + static_cast<std::ptrdiff_t>(dead));
  d.queue_offset += dead;
  r.next_byte -= dead;
  point_reader_at_queue(d);
}

// Whether the next frame can be decoded from the bytes queued so far. Bytes the search would
// skip are skipped at once, so that junk does not pile up.
bool next_frame_ready(StreamDecoder& d) {
  BitReader& r = d.core.reader;
  const uint8_t* q = d.queue.data();
  const std::size_t visible = visible_bytes(d);
  const std::size_t start = aligned_byte(r);
  std::size_t at = start;
  while (at + 1 < visible && !(q[at] == 0xFF && (q[at + 1] & 0xF0) == 0xF0)) ++at;
  if (at > start) skip_to_byte(r, at);
  return at + 1 < visible && visible - at >= FRAME_LOOKAHEAD;
}

}  // namespace

void start_stream_decoder(StreamDecoder& d, int rate_divisor) {
  allocate_working_arrays(d.core);
  d.core.rate_divisor = rate_divisor;
  start_bit_reader(d.core.reader, nullptr, 0);
}

void feed_stream(StreamDecoder& d, const uint8_t* data, std::size_t size) {
  // The body of a leading tag need not be queued at all.
  const std::size_t drop = !d.tags_done && d.queue.empty()
                               ? static_cast<std::size_t>(std::min<uint64_t>(d.tag_left, size))
                               : 0;
  d.queue.insert(d.queue.end(), data + drop, data + size);
  d.queue_offset += drop;
  d.tag_left -= drop;
  point_reader_at_queue(d);
}

void finish_stream(StreamDecoder& d) {
  d.finished = true;
  point_reader_at_queue(d);
}

StreamStep next_stream_frame(StreamDecoder& d, int16_t (&pcm)[MAX_FRAME_VALUES],
                             DecodedFrame& frame) {
  if (d.core.done) return StreamStep::END;
  if (!skip_leading_tags(d)) return StreamStep::NEED_INPUT;
  if (!d.finished && !next_frame_ready(d)) {
    compact(d);
    return StreamStep::NEED_INPUT;
  }
  if (!decode_next_frame(d.core, pcm, frame)) return StreamStep::END;
  const BitReader& r = d.core.reader;
  const std::size_t end =
      std::min(r.fill, (8 * r.next_byte - static_cast<std::size_t>(r.window_bits) + 7) / 8);
  d.frame_start = d.queue_offset + d.core.frame_start;
  d.frame_end = d.queue_offset + end;
  compact(d);
  return StreamStep::FRAME;
}

}  // namespace decoder
