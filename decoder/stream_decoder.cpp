#include "decoder/stream_decoder.h"

#include <algorithm>
#include <cstring>

#include "decoder/id3_tags.h"
#include "format/frame_header.h"

namespace decoder {
namespace {

constexpr std::size_t HEADER_BYTES = format::HEADER_LEN / 8;

// The queued bytes that are surely stream. Once the end is known, all but a final ID3v1 tag;
// before, those ahead of the first place where a final tag could still begin: one of the last
// ID3V1_TAG_SIZE positions whose bytes so far spell the start of "TAG".
std::size_t visible_bytes(const StreamDecoder& d) {
  const uint8_t* q = d.queue.data();
  const std::size_t size = d.queue.size();
  if (d.finished) {
    const bool tagged = size >= ID3V1_TAG_SIZE && is_id3v1_tag(q + size - ID3V1_TAG_SIZE);
    return tagged ? size - ID3V1_TAG_SIZE : size;
  }
  static constexpr char MARK[] = "TAG";
  std::size_t at = size > ID3V1_TAG_SIZE ? size - ID3V1_TAG_SIZE : 0;
  for (; at < size; ++at) {
    const void* t = std::memchr(q + at, MARK[0], size - at);
    if (!t) return size;
    at = static_cast<std::size_t>(static_cast<const uint8_t*>(t) - q);
    const std::size_t known = std::min<std::size_t>(3, size - at);
    if (std::memcmp(q + at, MARK, known) == 0) return at;
  }
  return size;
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
  return true;
}

// Drops the decided bytes before `next` once they are both 64 KiB and half the queue: a caller
// that feeds a whole file at once would otherwise have its rest moved after every 64 KiB.
void compact(StreamDecoder& d) {
  std::size_t dead = d.next;
  if (d.keep_frame && d.frame_end == d.queue_offset + d.next)
    dead = static_cast<std::size_t>(d.frame_start - d.queue_offset);
  if (dead < 65536 || 2 * dead < d.queue.size()) return;
  d.queue.erase(d.queue.begin(), d.queue.begin() + static_cast<std::ptrdiff_t>(dead));
  d.queue_offset += dead;
  d.next -= dead;
}

void skip_byte(StreamDecoder& d, uint8_t byte) {
  if (byte == 0) {
    ++d.held_zeros;
    return;
  }
  d.skipped += d.held_zeros + 1;
  d.held_zeros = 0;
}

enum class Verdict { CONFIRMED, REJECTED, WAIT };

// Whether the valid candidate `h` of `length` bytes at `p` is a frame, from the `visible` bytes.
Verdict confirm(const StreamDecoder& d, std::size_t visible, std::size_t p, std::size_t length,
                const format::FrameHeader& h) {
  const std::size_t end = p + length;
  if (d.in_sync) return end <= visible || d.finished ? Verdict::CONFIRMED : Verdict::WAIT;
  if (end + HEADER_BYTES <= visible) {
    format::FrameHeader after;
    const bool follows =
        format::valid_header_at(d.queue.data() + end, after) && format::same_stream(h, after);
    return follows ? Verdict::CONFIRMED : Verdict::REJECTED;
  }
  if (!d.finished) return Verdict::WAIT;
  return end <= visible ? Verdict::CONFIRMED : Verdict::REJECTED;
}

}  // namespace

void start_stream_decoder(StreamDecoder& d, int rate_divisor) {
  allocate_working_arrays(d.core);
  d.core.rate_divisor = rate_divisor;
  start_bit_reader(d.core.reader, nullptr, 0);
}

void start_at_frame(StreamDecoder& d, uint64_t offset, uint64_t number) {
  d.tags_done = true;
  d.in_sync = true;
  d.queue_offset = offset;
  d.core.frames_found = number;
}

void feed_stream(StreamDecoder& d, const uint8_t* data, std::size_t size) {
  // The body of a leading tag need not be queued at all.
  const std::size_t drop = !d.tags_done && d.queue.empty()
                               ? static_cast<std::size_t>(std::min<uint64_t>(d.tag_left, size))
                               : 0;
  d.queue.insert(d.queue.end(), data + drop, data + size);
  d.queue_offset += drop;
  d.tag_left -= drop;
}

void finish_stream(StreamDecoder& d) { d.finished = true; }

StreamStep next_stream_frame(StreamDecoder& d, int16_t (&pcm)[MAX_FRAME_VALUES],
                             DecodedFrame& frame) {
  if (d.done) return StreamStep::END;
  if (!skip_leading_tags(d)) return StreamStep::NEED_INPUT;
  const std::size_t visible = visible_bytes(d);
  const uint8_t* q = d.queue.data();
  for (;;) {
    const std::size_t p = d.next;
    if (visible - p < HEADER_BYTES) {
      if (!d.finished) {
        compact(d);
        return StreamStep::NEED_INPUT;
      }
      // The last one to three bytes hold no header, even in sync.
      for (std::size_t i = p; i < visible; ++i) skip_byte(d, q[i]);
      d.next = visible;
      d.held_zeros = 0;  // they end the stream
      d.done = true;
      return StreamStep::END;
    }
    format::FrameHeader h;
    if (format::valid_header_at(q + p, h)) {
      const auto length = static_cast<std::size_t>(format::frame_length_bytes(h));
      const Verdict verdict = confirm(d, visible, p, length, h);
      if (verdict == Verdict::WAIT) {
        compact(d);
        return StreamStep::NEED_INPUT;
      }
      if (verdict == Verdict::CONFIRMED) {
        d.skipped += d.held_zeros;
        d.held_zeros = 0;
        start_bit_reader(d.core.reader, q + p, std::min(length, visible - p));
        decode_frame(d.core, pcm, frame);
        frame.bytes_missing = static_cast<int>(length - std::min(length, visible - p));
        d.next = std::min(p + length, visible);
        d.frame_start = d.queue_offset + p;
        d.frame_end = d.queue_offset + d.next;
        d.in_sync = true;
        compact(d);
        return StreamStep::FRAME;
      }
    }
    skip_byte(d, q[p]);
    d.next = p + 1;
    d.in_sync = false;
  }
}

uint64_t stream_bytes_skipped(const StreamDecoder& d) { return d.skipped; }

}  // namespace decoder
