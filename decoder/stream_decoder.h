// The decoder over a stream that arrives in pieces: fed bytes queue up until the next frame can
// be decoded exactly as a decode of the whole stream would decode it. ID3 tags are not part of
// the stream: ID3v2 tags at its start are skipped, and an ID3v1 tag (its last 128 bytes) is
// left out once the end is known.
//
// A frame is a frame only when the stream says so. A candidate is a valid header (format/
// frame_header.h) at a byte boundary, with its length L from that header. It is confirmed in
// sync, when the frame before was confirmed and ended exactly there; or out of sync (the first
// frame, or after skipped bytes), when the four bytes after it hold a valid header of the same
// id, layer and sampling index, or when fewer than four bytes of the stream follow it and it
// lies wholly inside the stream. Only confirmed frames are decoded, each from its own L bytes
// (reads past them give zero bits); the next search starts right after it. Every other byte
// is skipped, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/frame_decoder.h"

namespace decoder {

struct StreamDecoder {
  FrameDecoder core;
  std::vector<uint8_t> queue;  // fed bytes from the first one still undecided
  uint64_t tag_left = 0;       // bytes of a leading ID3v2 tag still to drop
  bool tags_done = false;      // past the leading ID3v2 tags: the queue holds the stream
  bool finished = false;       // no more bytes come
  bool done = false;           // the end was reached: no frame is left
  std::size_t next = 0;        // queue index where the next candidate is looked for
  bool in_sync = false;        // a confirmed frame ended exactly at `next`
  uint64_t skipped = 0;        // stream bytes no confirmed frame covers, but for `held_zeros`
  uint64_t held_zeros = 0;     // zero bytes skipped last: they count once anything follows them
  // Where the bytes are among all those fed, counted from the first: queue[0], and the last
  // frame returned (its bytes from `frame_start` up to `frame_end`).
  uint64_t queue_offset = 0;
  uint64_t frame_start = 0;
  uint64_t frame_end = 0;
  // The last frame returned keeps its bytes in the queue until the next call, for a caller
  // that takes them from there (queue[frame_start - queue_offset ...]).
  bool keep_frame = false;
};

enum class StreamStep { FRAME, NEED_INPUT, END };

// A decoder at the start of a stream, with its working arrays (std::bad_alloc when they cannot
// be had); rate_divisor 1 or 2. Decoding frames allocates nothing after this.
void start_stream_decoder(StreamDecoder& decoder, int rate_divisor);

// Makes a fresh decoder begin at a frame that a decode of the whole stream confirmed: the
// bytes fed next are the stream's from `offset` on, the first of them frame `number`'s. From
// there every decision is the whole decode's (a frame confirmed in sync is confirmed either way).
void start_at_frame(StreamDecoder& decoder, uint64_t offset, uint64_t number);

// Appends `size` bytes of the stream (copied); std::bad_alloc leaves the queue as it was.
void feed_stream(StreamDecoder& decoder, const uint8_t* data, std::size_t size);

// No more bytes come.
void finish_stream(StreamDecoder& decoder);

// Decodes the next confirmed frame into `pcm` and `frame` (FRAME), or says that it needs more
// bytes first (NEED_INPUT, never once finished) or that the stream holds no further frame
// (END). A frame is returned as soon as its own bytes (and, out of sync, the four after it)
// have arrived, or the input is finished.
StreamStep next_stream_frame(StreamDecoder& decoder, int16_t (&pcm)[MAX_FRAME_VALUES],
                             DecodedFrame& frame);

// The stream bytes skipped so far: those no confirmed frame covers, without the ID3 tags and a
// run of zero bytes that ends the stream (zeros are held back until more input, or the end,
// shows whether they end it).
uint64_t stream_bytes_skipped(const StreamDecoder& decoder);

}  // namespace decoder
