// The C encoder over its engine: PCM queues up until it fills a frame, and the bytes of every
// frame the engine hands out go to the caller's buffer at once.
#include "ostrel/encoder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/guard.h"
#include "api/settings_rules.h"
#include "api/sized.h"
#include "encoder/pcm_frame.h"
#include "encoder/settings.h"
#include "engines/encoder_engine.h"
#include "engines/worker_pool.h"
#include "format/utf8.h"

// The settings' values go into the header as they are.
static_assert(OSTREL_MODE_STEREO == format::MODE_STEREO &&
              OSTREL_MODE_JOINT_STEREO == format::MODE_JOINT &&
              OSTREL_MODE_DUAL_CHANNEL == format::MODE_DUAL &&
              OSTREL_MODE_MONO == format::MODE_SINGLE);

struct ostrel_encoder {
  int channels = 2;
  size_t frame_values = 0;      // interleaved values of one frame
  std::vector<int16_t> held;    // values that do not fill a frame yet
  std::vector<uint8_t> output;  // encoded bytes not yet handed out
  bool finished = false;
  bool dab = false;
  bool broken = false;                             // out of memory in the middle of a frame
  std::unique_ptr<engines::EncoderEngine> engine;  // writes into output
};

namespace {

using api::SETTINGS_SIZE_1_0;

ostrel_settings default_settings() {
  ostrel_settings s{};
  s.layer = 2;
  s.mode = OSTREL_MODE_STEREO;
  s.model = 1;
  s.channels = 2;
  s.sample_rate = 44100;
  s.bitrate_kbps = ostrel_default_bitrate_kbps(s.layer, s.sample_rate);
  s.emphasis = OSTREL_EMPHASIS_NONE;
  s.threads = 1;
  return s;
}

// The engine for the settings, writing into the encoder's output queue.
void start_run(ostrel_encoder& e, const ostrel_settings& s) {
  e.channels = s.channels;
  e.dab = s.dab != 0;
  e.frame_values = static_cast<size_t>(encoder::frame_values(s.layer, s.channels));
  e.held.reserve(e.frame_values);
  e.engine = engines::make_encoder_engine(s, engines::resolve_threads(s.threads), e.output);
}

// False when `frames` of the smallest length cannot fit beside the queued output: such a call
// is refused before its frames are even counted out.
bool room_for(const ostrel_encoder& e, uint64_t frames, size_t out_size) {
  const encoder::Pacing& p = e.engine->pacing();
  const uint64_t smallest_frame = static_cast<uint64_t>(p.whole_slots * p.bits_per_slot / 8);
  if (out_size < e.output.size()) return false;
  return frames <= (out_size - e.output.size()) / smallest_frame;
}

uint64_t frames_completed(const ostrel_encoder& e, size_t samples_per_channel) {
  const size_t per_frame = e.frame_values / static_cast<size_t>(e.channels);
  return (e.held.size() / static_cast<size_t>(e.channels) + samples_per_channel) / per_frame;
}

// Hands out as much of the output queue as fits.
void hand_out(ostrel_encoder& e, unsigned char* out, size_t out_size, size_t* out_bytes) {
  const size_t n = std::min(out_size, e.output.size());
  std::copy_n(e.output.begin(), n, out);
  e.output.erase(e.output.begin(), e.output.begin() + static_cast<std::ptrdiff_t>(n));
  *out_bytes = n;
}

int check_call(const ostrel_encoder* e, bool pcm_ok, const unsigned char* out, size_t out_size,
               size_t* out_bytes) {
  if (out_bytes) *out_bytes = 0;
  if (!e || !pcm_ok || !out_bytes || (!out && out_size)) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (e->broken) return OSTREL_ERROR_OUT_OF_MEMORY;
  if (e->finished) return OSTREL_ERROR_FINISHED;
  return OSTREL_OK;
}

// Room for a call's output before anything changes, so that running out of memory there leaves
// the encoder as it was.
int reserve_output(ostrel_encoder& e, size_t bytes) {
  return api::guarded([&] {
    e.output.reserve(bytes);
    return OSTREL_OK;
  });
}

// The PAD producer labels and raw X-PAD go to; null without DAB (or a null encoder).
format::PadProducer* pad_of(ostrel_encoder* e) {
  return e && !e->broken ? e->engine->pad() : nullptr;
}

// Runs a call that changes the encoder; memory running out inside it leaves the encoder broken.
template <typename Body>
int changing(ostrel_encoder* e, Body body) {
  const int code = api::guarded(body);
  if (code == OSTREL_ERROR_OUT_OF_MEMORY) e->broken = true;
  return code;
}

}  // namespace

extern "C" {

void ostrel_settings_init_sized(ostrel_settings* s, size_t size) {
  if (s && size >= SETTINGS_SIZE_1_0) api::write_sized(default_settings(), s, size);
}

int ostrel_encoder_create_sized(const ostrel_settings* settings, size_t size,
                                ostrel_encoder** encoder) {
  if (!encoder) return OSTREL_ERROR_INVALID_ARGUMENT;
  *encoder = nullptr;
  ostrel_settings s = default_settings();
  if (!api::read_sized(settings, size, SETTINGS_SIZE_1_0, s)) return OSTREL_ERROR_INVALID_ARGUMENT;
  const int checked = api::check_settings(s, nullptr, 0);
  if (checked != OSTREL_OK) return checked;
  return api::guarded([&] {
    auto e = std::make_unique<ostrel_encoder>();
    start_run(*e, s);
    *encoder = e.release();
    return OSTREL_OK;
  });
}

void(ostrel_settings_init)(ostrel_settings* s) { ostrel_settings_init_sized(s, SETTINGS_SIZE_1_0); }

int(ostrel_encoder_create)(const ostrel_settings* settings, ostrel_encoder** encoder) {
  return ostrel_encoder_create_sized(settings, SETTINGS_SIZE_1_0, encoder);
}

int ostrel_samples_per_frame(const ostrel_encoder* e) {
  return e ? e->engine->pacing().samples_per_frame : 0;
}

size_t ostrel_encode_bound(const ostrel_encoder* e, size_t samples_per_channel) {
  if (!e) return 0;
  const encoder::Pacing& p = e->engine->pacing();
  const uint64_t largest_frame = static_cast<uint64_t>((p.whole_slots + 1) * p.bits_per_slot / 8);
  const uint64_t held = e->held.size() / static_cast<size_t>(e->channels);
  const uint64_t per_frame = static_cast<uint64_t>(p.samples_per_frame);
  if (samples_per_channel > UINT64_MAX / 2) return SIZE_MAX;
  // The frames this call completes, or the one finish completes, and the closing byte.
  const uint64_t frames = e->engine->frames_held() + (held + samples_per_channel) / per_frame + 1;
  const uint64_t bound = frames * largest_frame + 1 + e->output.size();
  return bound > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bound);
}

int ostrel_encode(ostrel_encoder* e, const int16_t* pcm, size_t samples_per_channel,
                  unsigned char* out, size_t out_size, size_t* out_bytes) {
  const bool pcm_ok = (pcm || !samples_per_channel) && samples_per_channel <= SIZE_MAX / 4;
  const int checked = check_call(e, pcm_ok, out, out_size, out_bytes);
  if (checked != OSTREL_OK) return checked;
  const uint64_t frames = frames_completed(*e, samples_per_channel);
  if (!room_for(*e, frames, out_size)) return OSTREL_ERROR_BUFFER_TOO_SMALL;
  const size_t needed = e->output.size() + e->engine->bytes_handed_out(frames, false);
  if (out_size < needed) return OSTREL_ERROR_BUFFER_TOO_SMALL;
  const int reserved = reserve_output(*e, needed);
  if (reserved != OSTREL_OK) return reserved;
  return changing(e, [&] {
    const size_t channels = static_cast<size_t>(e->channels);
    const int16_t* next = pcm;
    const int16_t* end = pcm + samples_per_channel * channels;
    if (!e->held.empty()) {
      const size_t take =
          std::min(e->frame_values - e->held.size(), samples_per_channel * channels);
      e->held.insert(e->held.end(), next, next + take);
      next += take;
      if (e->held.size() == e->frame_values) {
        e->engine->add_frame(e->held.data());
        e->held.clear();
      }
    }
    // Whole frames straight from the caller's PCM.
    while (static_cast<size_t>(end - next) >= e->frame_values) {
      e->engine->add_frame(next);
      next += e->frame_values;
    }
    e->held.insert(e->held.end(), next, end);
    e->engine->drain();
    hand_out(*e, out, out_size, out_bytes);
    return OSTREL_OK;
  });
}

int ostrel_encoder_finish(ostrel_encoder* e, unsigned char* out, size_t out_size,
                          size_t* out_bytes) {
  const int checked = check_call(e, true, out, out_size, out_bytes);
  if (checked != OSTREL_OK) return checked;
  const size_t needed = e->output.size() +
                        e->engine->bytes_handed_out(e->held.empty() ? 0 : 1, true) +
                        (e->dab ? 0 : 1);
  if (out_size < needed) return OSTREL_ERROR_BUFFER_TOO_SMALL;
  const int reserved = reserve_output(*e, needed);
  if (reserved != OSTREL_OK) return reserved;
  return changing(e, [&] {
    if (!e->held.empty()) {
      // A short last block is completed with zeros, as the program reads one.
      e->held.resize(e->frame_values, 0);
      e->engine->add_frame(e->held.data());
      e->held.clear();
    }
    e->engine->finish();
    e->finished = true;
    hand_out(*e, out, out_size, out_bytes);
    return OSTREL_OK;
  });
}

uint64_t ostrel_encoder_frames(const ostrel_encoder* e) {
  if (!e) return 0;
  return e->engine->frames_out();
}

uint64_t ostrel_encoder_last_frame_bits(const ostrel_encoder* e) {
  if (!e) return 0;
  return e->engine->last_frame_bits();
}

int ostrel_check_label(const char* label, size_t size, int charset) {
  if (!label || size == 0 || size > OSTREL_MAX_LABEL_BYTES ||
      (charset != OSTREL_CHARSET_UTF8 && charset != OSTREL_CHARSET_EBU_LATIN) ||
      (charset == OSTREL_CHARSET_UTF8 && !format::valid_utf8(label, size)))
    return OSTREL_ERROR_INVALID_ARGUMENT;
  return OSTREL_OK;
}

int ostrel_encoder_set_label(ostrel_encoder* e, const char* label, size_t size, int charset) {
  format::PadProducer* pad = pad_of(e);
  if (!pad || ostrel_check_label(label, size, charset) != OSTREL_OK)
    return OSTREL_ERROR_INVALID_ARGUMENT;
  if (e->finished) return OSTREL_ERROR_FINISHED;
  return api::guarded([&] {
    return pad->set_label(std::string(label, size), charset) ? OSTREL_OK
                                                             : OSTREL_ERROR_INVALID_ARGUMENT;
  });
}

int ostrel_encoder_remove_label(ostrel_encoder* e) {
  format::PadProducer* pad = pad_of(e);
  if (!pad || pad->xpad_bytes() == 0) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (e->finished) return OSTREL_ERROR_FINISHED;
  return api::guarded([&] {
    pad->remove_label();
    return OSTREL_OK;
  });
}

int ostrel_encoder_set_raw_xpad(ostrel_encoder* e, const unsigned char* bytes, size_t size,
                                int kind, int ci_flag) {
  format::PadProducer* pad = pad_of(e);
  if (!pad || !bytes || (kind != OSTREL_XPAD_SHORT && kind != OSTREL_XPAD_VARIABLE) ||
      (ci_flag != 0 && ci_flag != 1) || size > format::MAX_XPAD_BYTES)
    return OSTREL_ERROR_INVALID_ARGUMENT;
  if (e->finished) return OSTREL_ERROR_FINISHED;
  const format::FPad fpad{static_cast<format::XPadKind>(kind), ci_flag != 0};
  return pad->set_raw_xpad(bytes, static_cast<int>(size), fpad) ? OSTREL_OK
                                                                : OSTREL_ERROR_INVALID_ARGUMENT;
}

void ostrel_encoder_destroy(ostrel_encoder* e) { delete e; }

int ostrel_bitrate_kbps(int layer, int index) {
  if ((layer != 1 && layer != 2) || index < 1 || index > 14) return 0;
  return format::BITRATE_KBPS[layer - 1][index];
}

int ostrel_stream_sample_rate(int sample_rate) {
  const int index = encoder::find_rate_index(sample_rate);
  return index < 0 ? 0 : encoder::RATE_INDEX_HZ[index];
}

int ostrel_bitrate_kbps_at(int layer, int sample_rate, int index) {
  const int rate = encoder::find_rate_index(sample_rate);
  if ((layer != 1 && layer != 2) || index < 1 || index > 14 || rate < 0) return 0;
  format::FrameHeader h;
  encoder::set_rate(h, rate);
  return encoder::bitrate_row(layer, h.id)[index];
}

}  // extern "C"
