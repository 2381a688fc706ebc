// The C decoder over the decoder's stream step.
#include "ostrel/decoder.h"

#include <memory>

#include "api/guard.h"
#include "api/sized.h"
#include "decoder/stream_decoder.h"

static_assert(OSTREL_MAX_FRAME_SAMPLES == decoder::MAX_FRAME_VALUES);

struct ostrel_decoder {
  // Behind a pointer, so that a reset can build the new one before it lets the old one go.
  std::unique_ptr<decoder::StreamDecoder> stream;
};

namespace {

std::unique_ptr<decoder::StreamDecoder> new_stream(int rate_divisor) {
  auto stream = std::make_unique<decoder::StreamDecoder>();
  decoder::start_stream_decoder(*stream, rate_divisor);
  return stream;
}

// The first releases' structs: the decoder settings of 1.1, the frame info of 1.0.
constexpr size_t DECODER_SETTINGS_SIZE_1_1 =
    OSTREL_SIZE_THROUGH(ostrel_decoder_settings, half_rate);
constexpr size_t FRAME_INFO_SIZE_1_0 = OSTREL_SIZE_THROUGH(ostrel_frame_info, original);

ostrel_decoder_settings default_settings() { return ostrel_decoder_settings{}; }

void fill_info(const decoder::FrameDecoder& core, const decoder::DecodedFrame& frame,
               ostrel_frame_info& info) {
  const format::FrameHeader& h = core.header;
  info = ostrel_frame_info{};
  info.frame_number = frame.number;
  info.layer = h.layer;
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

void ostrel_decoder_settings_init_sized(ostrel_decoder_settings* s, size_t size) {
  if (s && size >= DECODER_SETTINGS_SIZE_1_1) api::write_sized(default_settings(), s, size);
}

int ostrel_decoder_create_sized(const ostrel_decoder_settings* settings, size_t size,
                                ostrel_decoder** decoder) {
  if (!decoder) return OSTREL_ERROR_INVALID_ARGUMENT;
  *decoder = nullptr;
  ostrel_decoder_settings s = default_settings();
  if (!api::read_sized(settings, size, DECODER_SETTINGS_SIZE_1_1, s))
    return OSTREL_ERROR_INVALID_ARGUMENT;
  if (s.half_rate != 0 && s.half_rate != 1) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    auto d = std::make_unique<ostrel_decoder>();
    d->stream = new_stream(s.half_rate ? 2 : 1);
    *decoder = d.release();
    return OSTREL_OK;
  });
}

int ostrel_decoder_create(int half_rate, ostrel_decoder** decoder) {
  ostrel_decoder_settings s = default_settings();
  s.half_rate = half_rate;
  return ostrel_decoder_create_sized(&s, sizeof s, decoder);
}

int ostrel_decoder_feed(ostrel_decoder* d, const void* data, size_t size) {
  if (!d || (!data && size)) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (d->stream->finished) return OSTREL_ERROR_FINISHED;
  return api::guarded([&] {
    decoder::feed_stream(*d->stream, static_cast<const uint8_t*>(data), size);
    return OSTREL_OK;
  });
}

int ostrel_decoder_finish(ostrel_decoder* d) {
  if (!d) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (d->stream->finished) return OSTREL_ERROR_FINISHED;
  decoder::finish_stream(*d->stream);
  return OSTREL_OK;
}

int ostrel_decode_frame_sized(ostrel_decoder* d, int16_t* pcm, ostrel_frame_info* info,
                              size_t size) {
  if (!d || !pcm || !info || size < FRAME_INFO_SIZE_1_0) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    decoder::DecodedFrame frame;
    auto& out = *reinterpret_cast<int16_t(*)[decoder::MAX_FRAME_VALUES]>(pcm);
    switch (decoder::next_stream_frame(*d->stream, out, frame)) {
      case decoder::StreamStep::NEED_INPUT:
        return OSTREL_NEED_INPUT;
      case decoder::StreamStep::END:
        return OSTREL_END;
      case decoder::StreamStep::FRAME:
        break;
    }
    ostrel_frame_info filled;
    fill_info(d->stream->core, frame, filled);
    api::write_sized(filled, info, size);
    return OSTREL_OK;
  });
}

int ostrel_decoder_reset(ostrel_decoder* d) {
  if (!d) return OSTREL_ERROR_INVALID_ARGUMENT;
  return api::guarded([&] {
    d->stream = new_stream(d->stream->core.rate_divisor);
    return OSTREL_OK;
  });
}

int(ostrel_decode_frame)(ostrel_decoder* d, int16_t* pcm, ostrel_frame_info* info) {
  return ostrel_decode_frame_sized(d, pcm, info, FRAME_INFO_SIZE_1_0);
}

uint64_t ostrel_decoder_bytes_skipped(const ostrel_decoder* d) {
  return d ? decoder::stream_bytes_skipped(*d->stream) : 0;
}

void ostrel_decoder_destroy(ostrel_decoder* d) { delete d; }

}  // extern "C"
