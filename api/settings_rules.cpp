// The encoder's settings rules, told to clients as they are applied to every encoder created.
#include "api/settings_rules.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "api/sized.h"
#include "encoder/settings.h"
#include "engines/worker_pool.h"

namespace api {
namespace {

// Settles whether encoder settings are usable, and lists the values that are, from the encoder's
// own rate and bitrate tables. The C entry point copies the caller's struct over a set of defaults
// and hands it to check_settings, which ends in check_dab. The order of the checks matters: later
// ones index tables and names with a layer and rate that earlier ones proved valid, and the first
// failure decides the code and message. bitrate_allowed serves both the check and the bitrate
// list, so the two agree.
constexpr int PREFERRED_KBPS = 192;  // the default where the layer's table at the rate has it
// The last column of a bitrate row in use. Column 0 is no choice, since find_bitrate_index returns
// 0 for a bitrate that the row lacks.
constexpr int HIGHEST_INDEX = 14;

// Indexed by the layer number itself, so the empty entry only fills slot 0. The layer must be
// known to be 1 or 2 before it is used here.
const char* const LAYER_NAMES[] = {"", "I", "II"};

// `code`, with the message formatted into why.
int refuse(int code, char* why, size_t why_size, const char* format, ...) {
  // Without a buffer the caller still gets the code. vsnprintf counts the terminator within
  // why_size, so a long message is cut, not overrun.
  if (why && why_size > 0) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, why_size, format, args);
    va_end(args);
  }
  return code;
}

// The fields are plain ints, so a value such as 2 or -1 can arrive; it is refused, not taken as
// true.
bool flag(int value) { return value == 0 || value == 1; }

// The bitrates of the layer's row at rate index `rate` that suit the mode; `mono` for the mode
// check of single channel.
bool bitrate_allowed(int layer, int rate, bool mono, long kbps) {
  format::FrameHeader h;
  encoder::set_rate(h, rate);
  // The row depends on h.id, which set_rate must have filled first. A bitrate outside the row is
  // refused before the mode is considered.
  if (encoder::find_bitrate_index(layer, h.id, kbps) == 0) return false;
  // At the low rates every bitrate goes with every mode.
  return h.id != format::ID_MPEG1 ||
         encoder::find_bitrate_index(
             layer, h.id,
             encoder::mode_check_kbps(mono ? OSTREL_MODE_MONO : OSTREL_MODE_STEREO, kbps)) != 0;
}

// The DAB rules, for settings that pass the others.
int check_dab(const ostrel_settings& s, int rate, char* why, size_t n) {
  const int E = OSTREL_ERROR_INVALID_ARGUMENT;
  if (!flag(s.dab)) return refuse(E, why, n, "dab %d: 0 or 1", s.dab);
  if (!s.dab) {
    // With DAB off a nonzero pad is an error, not ignored; this is also the only other field
    // looked at in that case.
    if (s.pad_bytes != 0) return refuse(E, why, n, "pad of %d bytes: DAB only", s.pad_bytes);
    return OSTREL_OK;
  }
  switch (encoder::dab_refusal(s.layer, rate, s.bitrate_kbps, s.mode, s.emphasis, s.pad_bytes)) {
    case encoder::DabRefusal::NONE:
      return OSTREL_OK;
    case encoder::DabRefusal::LAYER:
      return refuse(E, why, n, "DAB: Layer II only, not Layer %s", LAYER_NAMES[s.layer]);
    case encoder::DabRefusal::SAMPLE_RATE:
      // Has the sampling rate's own code, not E, so a caller can tell the cause without reading
      // the text.
      return refuse(OSTREL_ERROR_SAMPLE_RATE, why, n,
                    "DAB: sampling rate %d Hz: 48000 or 24000 Hz only", s.sample_rate);
    case encoder::DabRefusal::EMPHASIS:
      return refuse(E, why, n, "DAB: emphasis %d: none (0) only", s.emphasis);
    case encoder::DabRefusal::XPAD_SIZE:
      return refuse(E, why, n, "DAB: pad of %d bytes: 0, 4 or 6 to 196", s.pad_bytes);
    // Leaves for the return after the switch, which gives every path a code and reports the
    // bitrate as the cause.
    case encoder::DabRefusal::TAIL_TOO_LONG:
      break;
  }
  return refuse(OSTREL_ERROR_BITRATE, why, n,
                "DAB: pad of %d bytes: too long for frames of %d kbit/s", s.pad_bytes,
                s.bitrate_kbps);
}

}  // namespace

int check_settings(const ostrel_settings& s, char* why, size_t n) {
  const int E = OSTREL_ERROR_INVALID_ARGUMENT;
  // Comes first because the layer later selects the bitrate row and indexes LAYER_NAMES.
  if (s.layer != 1 && s.layer != 2) return refuse(E, why, n, "layer %d: 1 or 2", s.layer);
  if (s.mode < 0 || s.mode > 3) return refuse(E, why, n, "mode %d: 0 to 3", s.mode);
  if (s.model != encoder::MODEL_1 && s.model != encoder::MODEL_2)
    return refuse(E, why, n, "psychoacoustic model %d: 1 or 2", s.model);
  if (s.emphasis != 0 && s.emphasis != 1 && s.emphasis != 3)
    return refuse(E, why, n, "emphasis %d: 0, 1 or 3", s.emphasis);
  if (!flag(s.copyright)) return refuse(E, why, n, "copyright %d: 0 or 1", s.copyright);
  if (!flag(s.original)) return refuse(E, why, n, "original %d: 0 or 1", s.original);
  if (!flag(s.crc)) return refuse(E, why, n, "crc %d: 0 or 1", s.crc);
  // The channel count must match the mode exactly: joint stereo with 1 channel is refused, as is
  // single channel with 2.
  const int channels = s.mode == OSTREL_MODE_MONO ? 1 : 2;
  if (s.channels != channels)
    return refuse(E, why, n, "%d channels: the mode takes %d", s.channels, channels);
  if (s.threads < 0 || s.threads > engines::MAX_THREADS)
    return refuse(E, why, n, "%d threads: 0 to %d", s.threads, engines::MAX_THREADS);
  // A negative index means an unsupported rate, so it must be refused before set_rate takes the
  // index.
  const int rate = encoder::find_rate_index(s.sample_rate);
  if (rate < 0)
    return refuse(OSTREL_ERROR_SAMPLE_RATE, why, n, "sampling rate %d Hz: not supported",
                  s.sample_rate);
  format::FrameHeader h;
  encoder::set_rate(h, rate);
  // bitrate_allowed would refuse this bitrate too. Testing it separately lets the message tell a
  // value the row lacks from one that only the mode rules out.
  if (encoder::find_bitrate_index(s.layer, h.id, s.bitrate_kbps) == 0)
    return refuse(OSTREL_ERROR_BITRATE, why, n,
                  "bitrate %d kbit/s: not a Layer %s bitrate at %d Hz", s.bitrate_kbps,
                  LAYER_NAMES[s.layer], s.sample_rate);
  if (!bitrate_allowed(s.layer, rate, s.mode == OSTREL_MODE_MONO, s.bitrate_kbps))
    return refuse(OSTREL_ERROR_BITRATE, why, n,
                  "bitrate %d kbit/s: not allowed for Layer %s with %s", s.bitrate_kbps,
                  LAYER_NAMES[s.layer],
                  s.mode == OSTREL_MODE_MONO ? "single channel" : "two channels");
  return check_dab(s, rate, why, n);
}

}  // namespace api

extern "C" {

int ostrel_check_settings_sized(const ostrel_settings* settings, size_t size, char* why,
                                size_t why_size) {
  // Emptied before anything can fail, so that after success the caller reads an empty string, not
  // what the buffer held before.
  if (why && why_size > 0) why[0] = '\0';
  ostrel_settings s;
  // Must run before read_sized, which overwrites only the bytes the caller's struct has; fields
  // missing from a shorter struct keep these defaults.
  ostrel_settings_init(&s);
  if (!settings) return api::refuse(OSTREL_ERROR_INVALID_ARGUMENT, why, why_size, "no settings");
  if (!api::read_sized(settings, size, api::SETTINGS_SIZE_1_0, s))
    return api::refuse(OSTREL_ERROR_INVALID_ARGUMENT, why, why_size,
                       "settings of %zu bytes: from an older or newer release, not readable", size);
  return api::check_settings(s, why, why_size);
}

int ostrel_default_bitrate_kbps(int layer, int sample_rate) {
  const int rate = encoder::find_rate_index(sample_rate);
  // Returns 0 for an unknown layer or rate, before the index reaches set_rate.
  if ((layer != 1 && layer != 2) || rate < 0) return 0;
  format::FrameHeader h;
  encoder::set_rate(h, rate);
  if (encoder::find_bitrate_index(layer, h.id, api::PREFERRED_KBPS) != 0)
    return api::PREFERRED_KBPS;
  return encoder::bitrate_row(layer, h.id)[api::HIGHEST_INDEX];
}

size_t ostrel_sample_rates(int* out, size_t cap) {
  int rates[encoder::RATE_COUNT];
  // Sorted in a copy, because the table's own order is what gives each rate its index.
  std::copy(std::begin(encoder::RATE_INDEX_HZ), std::end(encoder::RATE_INDEX_HZ), rates);
  std::sort(std::begin(rates), std::end(rates));
  if (out) std::copy_n(rates, std::min<size_t>(cap, encoder::RATE_COUNT), out);
  // The full count whatever cap is, so a caller can pass null first to learn the size it needs.
  return encoder::RATE_COUNT;
}

size_t ostrel_bitrates_allowed(int layer, int sample_rate, int channels, int* out, size_t cap) {
  const int rate = encoder::find_rate_index(sample_rate);
  if ((layer != 1 && layer != 2) || rate < 0 || (channels != 1 && channels != 2)) return 0;
  format::FrameHeader h;
  encoder::set_rate(h, rate);
  const int* row = encoder::bitrate_row(layer, h.id);
  size_t count = 0;
  for (int i = 1; i <= api::HIGHEST_INDEX; ++i) {
    if (!api::bitrate_allowed(layer, rate, channels == 1, row[i])) continue;
    // count keeps rising once out is full: if 10 bitrates are allowed and cap is 4, four are
    // written and 10 is returned.
    if (out && count < cap) out[count] = row[i];
    ++count;
  }
  return count;
}

}  // extern "C"
