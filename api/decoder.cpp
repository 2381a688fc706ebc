// The C decoder over the decoder's frame step: fed bytes queue up until the next frame can be
// decoded exactly as a decode of the whole stream would decode it.
#include "ostrel/decoder.h"

#include <memory>
#include <vector>

#include "api/guard.h"
#include "decoder/frame_decoder.h"
#include "decoder/frame_parser.h"

struct ostrel_decoder {
  decoder::FrameDecoder core;
  std::vector<uint8_t> queue;  // fed bytes from the first one the reader may still need
  bool finished = false;
};

namespace {

// Bytes after a syncword's first byte that make the frame decodable before the input ends.
constexpr size_t FRAME_LOOKAHEAD = (12 + decoder::MAX_FRAME_BITS + 7) / 8;

// The reader reads the queue in place; feeding may have moved it.
void point_reader_at_queue(ostrel_decoder& d) {
  decoder::BitReader& r = d.core.reader;
  r.buffer = d.queue.data();
  r.fill = d.queue.size();
  r.last_block = d.finished;
}

// The first byte the next syncword search reads: the reader's position rounded up to a byte.
size_t aligned_byte(const decoder::BitReader& r) {
  const size_t unread = static_cast<size_t>(r.window_bits) / 8;
  return r.next_byte - unread;
}

// Drops the bytes before the reader's position once they are a good part of the queue.
void compact(ostrel_decoder& d) {
  decoder::BitReader& r = d.core.reader;
  const size_t dead = aligned_byte(r) - (r.window_bits % 8 != 0 ? 1 : 0);
  if (dead < 65536 && 2 * dead < d.queue.size()) return;
  d.queue.erase(d.queue.begin(), d.queue.begin() + static_cast<std::ptrdiff_t>(dead));
  r.next_byte -= dead;
  point_reader_at_queue(d);
}

// Whether the next frame can be decoded from the bytes queued so far. Bytes the search would
// skip are skipped at once, so that junk does not pile up.
bool next_frame_ready(ostrel_decoder& d) {
  decoder::BitReader& r = d.core.reader;
  const std::vector<uint8_t>& q = d.queue;
  const size_t start = aligned_byte(r);
  size_t at = start;
  while (at + 1 < q.size() && !(q[at] == 0xFF && (q[at + 1] & 0xF0) == 0xF0)) ++at;
  if (at > start) decoder::skip_to_byte(r, at);
  return at + 1 < q.size() && q.size() - at >= FRAME_LOOKAHEAD;
}

void fill_info(const decoder::FrameDecoder& core, const decoder::DecodedFrame& frame,
               ostrel_frame_info& info) {
  const format::FrameHeader& h = core.header;
  info = ostrel_frame_info{};
  info.frame_number = frame.number;
  info.layer = h.layer >= 1 && h.layer <= 3 ? h.layer : 0;
  info.mode = h.mode;
  info.mode_extension = h.mode_extension;
  info.bitrate_kbps = format::bitrate_kbps(h);
  info.sample_rate = format::sample_rate_hz(h);
  info.channels = frame.channels;
  info.crc_protected = h.has_crc;
  info.crc_failed = frame.crc_failed ? 1 : 0;
  info.clipped = frame.clipped;
  info.samples_per_channel = frame.samples_per_channel;
  info.emphasis = h.emphasis;
  info.copyright = h.copyright;
  info.original = h.original;
}

}  // namespace

extern "C" {

int ostrel_decoder_create(int half_rate, ostrel_decoder** decoder) {
  if (!decoder) return OSTREL_ERROR_INVALID_ARGUMENT;
  *decoder = nullptr;
  if (half_rate != 0 && half_rate != 1) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    auto d = std::make_unique<ostrel_decoder>();
    decoder::allocate_working_arrays(d->core);
    d->core.rate_divisor = half_rate ? 2 : 1;
    decoder::start_bit_reader(d->core.reader, nullptr, 0, false);
    *decoder = d.release();
    return OSTREL_OK;
  });
}

int ostrel_decoder_feed(ostrel_decoder* d, const void* data, size_t size) {
  if (!d || (!data && size)) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (d->finished) return OSTREL_ERROR_FINISHED;
  return api::guarded([&] {
    const auto* bytes = static_cast<const uint8_t*>(data);
    d->queue.insert(d->queue.end(), bytes, bytes + size);
    point_reader_at_queue(*d);
    return OSTREL_OK;
  });
}

int ostrel_decoder_finish(ostrel_decoder* d) {
  if (!d) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (d->finished) return OSTREL_ERROR_FINISHED;
  d->finished = true;
  point_reader_at_queue(*d);
  return OSTREL_OK;
}

int ostrel_decode_frame(ostrel_decoder* d, int16_t* pcm, ostrel_frame_info* info) {
  if (!d || !pcm || !info) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    if (d->core.done) return OSTREL_END;
    if (!d->finished && !next_frame_ready(*d)) {
      compact(*d);
      return OSTREL_NEED_INPUT;
    }
    decoder::DecodedFrame frame;
    auto& out = *reinterpret_cast<int16_t(*)[decoder::MAX_FRAME_VALUES]>(pcm);
    if (!decoder::decode_next_frame(d->core, out, frame)) return OSTREL_END;
    fill_info(d->core, frame, *info);
    compact(*d);
    return OSTREL_OK;
  });
}

void ostrel_decoder_destroy(ostrel_decoder* d) { delete d; }

}  // extern "C"
