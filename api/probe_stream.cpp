// What a stream is, from the first frame the decoder would confirm, without decoding audio.
#include <algorithm>
#include <memory>

#include "api/guard.h"
#include "api/sized.h"
#include "decoder/id3_tags.h"
#include "decoder/stream_decoder.h"
#include "format/frame_header.h"
#include "ostrel/decoder.h"

namespace {

using api::STREAM_INFO_SIZE_1_3;
constexpr size_t PIECE = 64 * 1024;

int samples_per_frame(const format::FrameHeader& h) {
  if (h.layer == 1) return format::SAMPLES_PER_FRAME_L1;
  return h.layer == 3 && h.id == format::ID_LSF ? 576 : format::SAMPLES_PER_FRAME_L2;
}

// A frame's mean length in bytes, its padding slots spread over all frames.
double mean_frame_bytes(const format::FrameHeader& h) {
  const double per_second = 1000.0 * format::bitrate_kbps(h) / format::sample_rate_hz(h);
  if (h.layer == 1) return 48 * per_second;
  return (h.layer == 3 && h.id == format::ID_LSF ? 72 : 144) * per_second;
}

// The frames from `at` on, each where the one before ends (as in sync the decoder takes them),
// up to `end`: exact when they reach it (up to three bytes that hold no header), else an
// estimate for the bytes left.
void measure(const uint8_t* bytes, uint64_t at, uint64_t end, const format::FrameHeader& first,
             ostrel_stream_info& info) {
  uint64_t samples = 0;
  format::FrameHeader h;
  while (end - at >= 4 && format::valid_header_at(bytes + at, h)) {
    samples += static_cast<uint64_t>(samples_per_frame(h));
    at += static_cast<uint64_t>(format::frame_length_bytes(h));
    if (at >= end) break;
  }
  info.duration_exact = at >= end || end - at < 4;
  if (!info.duration_exact)
    samples += static_cast<uint64_t>(static_cast<double>(end - at) / mean_frame_bytes(first)) *
               static_cast<uint64_t>(samples_per_frame(first));
  info.duration_samples = samples;
}

}  // namespace

extern "C" int ostrel_probe_stream_sized(const void* data, size_t size, ostrel_stream_info* out,
                                         size_t out_size) {
  if (!out || (!data && size) || out_size < STREAM_INFO_SIZE_1_3)
    return OSTREL_ERROR_INVALID_ARGUMENT;
  const auto* bytes = static_cast<const uint8_t*>(data);
  return api::guarded([&] {
    // The decoder's own search, reading each candidate only as far as its CRC.
    auto stream = std::make_unique<decoder::StreamDecoder>();
    decoder::start_stream_decoder(*stream, 1);
    stream->core.skim = true;
    int16_t scratch[decoder::MAX_FRAME_VALUES];
    decoder::DecodedFrame frame;
    size_t fed = 0;
    for (;;) {
      const decoder::StreamStep step = decoder::next_stream_frame(*stream, scratch, frame);
      if (step == decoder::StreamStep::FRAME) break;
      if (step == decoder::StreamStep::END) return OSTREL_END;
      const size_t n = std::min(PIECE, size - fed);
      decoder::feed_stream(*stream, bytes + fed, n);
      fed += n;
      if (fed == size) decoder::finish_stream(*stream);
    }
    const format::FrameHeader& h = stream->core.header;
    ostrel_stream_info info{};
    info.version = h.id == format::ID_LSF ? 2 : 1;
    info.layer = h.layer;
    info.sample_rate = format::sample_rate_hz(h);
    info.channels = h.mode == format::MODE_SINGLE ? 1 : 2;
    info.mode = h.mode;
    info.bitrate_kbps = format::bitrate_kbps(h);
    info.frame_bytes = format::frame_length_bytes(h);
    info.samples_per_frame = samples_per_frame(h);
    info.first_frame_offset = stream->frame_start;
    const bool tagged = size >= decoder::ID3V1_TAG_SIZE &&
                        decoder::is_id3v1_tag(bytes + size - decoder::ID3V1_TAG_SIZE);
    measure(bytes, info.first_frame_offset, tagged ? size - decoder::ID3V1_TAG_SIZE : size, h,
            info);
    api::write_sized(info, out, out_size);
    return OSTREL_OK;
  });
}
