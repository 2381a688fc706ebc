// The decoder over a stream that arrives in pieces: fed bytes queue up until the next frame can
// be decoded exactly as a decode of the whole stream would decode it. ID3 tags are not part of
// the stream: ID3v2 tags at its start are skipped, and an ID3v1 tag (its last 128 bytes) is
// left out once the end is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/frame_decoder.h"

namespace decoder {

struct StreamDecoder {
  FrameDecoder core;
  std::vector<uint8_t> queue;  // fed bytes from the first one the reader may still need
  uint64_t tag_left = 0;       // bytes of a leading ID3v2 tag still to drop
  bool tags_done = false;      // past the leading ID3v2 tags: the reader has the stream
  bool finished = false;       // no more bytes come
  // Where the bytes are in all the bytes fed, counted from the first: queue[0], and the last
  // frame decoded from its syncword's byte to the byte of its last bit (or the end of the data).
  uint64_t queue_offset = 0;
  uint64_t frame_start = 0;
  uint64_t frame_end = 0;
};

enum class StreamStep { FRAME, NEED_INPUT, END };

// A decoder at the start of a stream, with its working arrays (std::bad_alloc when they cannot
// be had); rate_divisor 1 or 2.
void start_stream_decoder(StreamDecoder& decoder, int rate_divisor);

// Appends `size` bytes of the stream (copied); std::bad_alloc leaves the queue as it was.
void feed_stream(StreamDecoder& decoder, const uint8_t* data, std::size_t size);

// No more bytes come.
void finish_stream(StreamDecoder& decoder);

// Decodes the next frame into `pcm` and `frame` (FRAME), or says that it needs more bytes
// first (NEED_INPUT, never once finished) or that the stream holds no further frame (END).
StreamStep next_stream_frame(StreamDecoder& decoder, int16_t (&pcm)[MAX_FRAME_VALUES],
                             DecodedFrame& frame);

}  // namespace decoder
