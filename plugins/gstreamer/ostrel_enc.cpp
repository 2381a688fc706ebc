#include "ostrel_enc.h"

#include <ostrel/encoder.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "caps.h"

GST_DEBUG_CATEGORY_STATIC(ostrel_enc_debug);
#define GST_CAT_DEFAULT ostrel_enc_debug

struct _GstOstrelEnc {
  GstAudioEncoder parent;
  // Properties, read when the input format is set.
  int layer;
  int mode;
  int bitrate_kbps;
  gboolean bitrate_set;  // given, rather than the program's default for the rate
  int model;
  int emphasis;
  gboolean crc, copyright, original;
  gboolean dab;
  int pad;              // X-PAD bytes, -1 for the default of labels
  gchar* label;         // the dls property; may change while playing
  gboolean label_sent;  // the encoder has the label as it stands
  gboolean labelled;    // the encoder has been given a label
  // The stream being encoded.
  ostrel_settings settings;
  ostrel_encoder* encoder;
  int samples_per_frame;
  int held;  // samples per channel the encoder keeps towards its next frame
  guint8* out;
  size_t out_size;
  gboolean last_frame;  // the frame being pushed is the drained last one
};

G_DEFINE_TYPE(GstOstrelEnc, gst_ostrel_enc, GST_TYPE_AUDIO_ENCODER)
GST_ELEMENT_REGISTER_DEFINE(ostrelenc, "ostrelenc", GST_RANK_SECONDARY, GST_TYPE_OSTREL_ENC)

enum {
  PROP_0,
  PROP_LAYER,
  PROP_MODE,
  PROP_BITRATE,
  PROP_PSYMODEL,
  PROP_CRC,
  PROP_EMPHASIS,
  PROP_COPYRIGHT,
  PROP_ORIGINAL,
  PROP_DELAY,
  PROP_DAB,
  PROP_PAD,
  PROP_DLS
};

// Both pads' rates are the library's list (ostrel_gst_template_with_rates).
constexpr char SINK_CAPS[] =
    "audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
    "channels = (int) [ 1, 2 ]";
constexpr char SRC_CAPS[] =
    "audio/mpeg, mpegversion = (int) 1, layer = (int) [ 1, 2 ], channels = (int) [ 1, 2 ], "
    "parsed = (boolean) true";

#define GST_TYPE_OSTREL_ENC_MODE (gst_ostrel_enc_mode_get_type())
static GType gst_ostrel_enc_mode_get_type() {
  static const GEnumValue values[] = {{OSTREL_MODE_STEREO, "Stereo", "stereo"},
                                      {OSTREL_MODE_JOINT_STEREO, "Joint stereo", "joint-stereo"},
                                      {OSTREL_MODE_DUAL_CHANNEL, "Dual channel", "dual-channel"},
                                      {OSTREL_MODE_MONO, "Single channel", "single-channel"},
                                      {0, nullptr, nullptr}};
  static GType type = 0;
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstOstrelEncMode", values));
  return type;
}

#define GST_TYPE_OSTREL_ENC_EMPHASIS (gst_ostrel_enc_emphasis_get_type())
static GType gst_ostrel_enc_emphasis_get_type() {
  static const GEnumValue values[] = {{OSTREL_EMPHASIS_NONE, "None", "none"},
                                      {OSTREL_EMPHASIS_50_15, "50/15 microseconds", "50/15"},
                                      {OSTREL_EMPHASIS_CCITT_J17, "CCITT J.17", "ccitt"},
                                      {0, nullptr, nullptr}};
  static GType type = 0;
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstOstrelEncEmphasis", values));
  return type;
}

namespace {

const char* const LAYER_NAMES[] = {"", "I", "II"};

// Samples per channel by which a full-rate decode lags the input, as round trips measure it
// (the two filterbanks' delays and where each layer's frame starts in them).
int codec_delay(int layer) { return layer == 1 ? 545 : 481; }

void drop_encoder(GstOstrelEnc* self) {
  ostrel_encoder_destroy(self->encoder);
  self->encoder = nullptr;
  g_free(self->out);
  self->out = nullptr;
  self->out_size = 0;
  self->held = 0;
}

// DAB: the X-PAD labels get without a pad property: variable, short where frames are too short.
constexpr int LABEL_PAD_BYTES = 16;
constexpr int SHORT_PAD_BYTES = 4;

// A new encoder for self->settings, for a new stream or after a drain or a flush.
int start_encoder(GstOstrelEnc* self) {
  drop_encoder(self);
  const int code = ostrel_encoder_create(&self->settings, &self->encoder);
  if (code != OSTREL_OK) return code;
  self->label_sent = FALSE;  // the new encoder has no label yet
  self->labelled = FALSE;
  self->samples_per_frame = ostrel_samples_per_frame(self->encoder);
  // Calls never complete more than one frame, and finish adds at most one.
  self->out_size = ostrel_encode_bound(self->encoder, self->samples_per_frame);
  self->out = static_cast<guint8*>(g_malloc(self->out_size));
  return OSTREL_OK;
}

// The values of one setting the library accepts with all the others as they are: the bitrates
// of the layer at the rate that suit the channels, or the rates at which the bitrate is allowed.
std::string allowed_values(const ostrel_settings& s, bool bitrates) {
  int values[16];
  size_t count = bitrates ? ostrel_bitrates_allowed(s.layer, s.sample_rate, s.channels, values,
                                                    G_N_ELEMENTS(values))
                          : ostrel_sample_rates(values, G_N_ELEMENTS(values));
  count = std::min(count, G_N_ELEMENTS(values));
  std::string list;
  for (size_t i = 0; i < count; ++i) {
    ostrel_settings probe = s;
    (bitrates ? probe.bitrate_kbps : probe.sample_rate) = values[i];
    if (ostrel_check_settings(&probe, nullptr, 0) != OSTREL_OK) continue;
    if (!list.empty()) list += ", ";
    list += std::to_string(values[i]);
  }
  return list.empty() ? "none" : list;
}

// The element error for settings the library refused, naming the setting and what it allows.
void post_refusal(GstOstrelEnc* self, int code) {
  const ostrel_settings& s = self->settings;
  const char* channels = s.mode == OSTREL_MODE_MONO ? "single channel" : "two channels";
  if (code == OSTREL_ERROR_BITRATE) {
    const std::string allowed = allowed_values(s, true);
    GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                      ("bitrate %d kbit/s is not allowed for Layer %s with %s; allowed "
                       "bitrates (kbit/s): %s",
                       s.bitrate_kbps, LAYER_NAMES[s.layer], channels, allowed.c_str()),
                      ("%s", ostrel_error_string(code)));
  } else if (code == OSTREL_ERROR_SAMPLE_RATE) {
    const std::string allowed = allowed_values(s, false);
    GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                      ("sample rate %d Hz is not supported; allowed rates (Hz): %s", s.sample_rate,
                       allowed.c_str()),
                      ("%s", ostrel_error_string(code)));
  } else if (code == OSTREL_ERROR_OUT_OF_MEMORY) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", ostrel_error_string(code)), (nullptr));
  } else {
    GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("settings refused: %s", ostrel_error_string(code)),
                      (nullptr));
  }
}

// With DAB the library's own line names the rule that refused the settings.
void post_settings_refusal(GstOstrelEnc* self, int code) {
  char why[128] = "";
  if (self->settings.dab) {
    ostrel_settings plain = self->settings;
    plain.dab = plain.pad_bytes = 0;
    if (ostrel_check_settings(&plain, nullptr, 0) == OSTREL_OK)
      ostrel_check_settings(&self->settings, why, sizeof why);
  }
  if (!why[0]) return post_refusal(self, code);
  GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("%s", why), ("%s", ostrel_error_string(code)));
}

// DAB: a label given (or changed) since the last frame goes out from the next frame on; an
// empty one removes it.
void send_label(GstOstrelEnc* self) {
  if (!self->settings.dab) return;
  GST_OBJECT_LOCK(self);
  gchar* label = self->label_sent ? nullptr : g_strdup(self->label ? self->label : "");
  self->label_sent = TRUE;
  GST_OBJECT_UNLOCK(self);
  if (!label) return;
  const size_t n = strlen(label);
  if (n == 0 && !self->labelled) return g_free(label);
  const int code = n == 0 ? ostrel_encoder_remove_label(self->encoder)
                          : ostrel_encoder_set_label(self->encoder, label, n, OSTREL_CHARSET_UTF8);
  self->labelled = code == OSTREL_OK && n > 0;
  if (code != OSTREL_OK)
    GST_ELEMENT_WARNING(self, LIBRARY, SETTINGS,
                        ("label not sent: 1 to 128 bytes of UTF-8 and X-PAD (pad) needed"),
                        ("%s", ostrel_error_string(code)));
  g_free(label);
}

// Raw audio the element cannot take: an element error naming what it is (its sample format,
// channel count or rate) and what the element takes, rather than GStreamer's bare
// not-negotiated. FALSE when it was refused.
gboolean check_input(GstOstrelEnc* self, const GstAudioInfo* info) {
  std::string refused;
  auto add = [&refused](const std::string& what) {
    refused += (refused.empty() ? "" : ", ") + what;
  };
  if (GST_AUDIO_INFO_FORMAT(info) != GST_AUDIO_FORMAT_S16LE)
    add(std::to_string(GST_AUDIO_INFO_WIDTH(info)) + "-bit " +
        gst_audio_format_to_string(GST_AUDIO_INFO_FORMAT(info)) + " samples");
  if (GST_AUDIO_INFO_LAYOUT(info) != GST_AUDIO_LAYOUT_INTERLEAVED) add("non-interleaved samples");
  const int channels = GST_AUDIO_INFO_CHANNELS(info);
  if (channels < 1 || channels > 2) add(std::to_string(channels) + " channels");
  if (ostrel_stream_sample_rate(GST_AUDIO_INFO_RATE(info)) == 0)
    add(std::to_string(GST_AUDIO_INFO_RATE(info)) + " Hz");
  if (refused.empty()) return TRUE;
  int rates[16];
  const size_t count =
      std::min(ostrel_sample_rates(rates, G_N_ELEMENTS(rates)), G_N_ELEMENTS(rates));
  std::string taken;
  for (size_t i = 0; i < count; ++i)
    taken += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::to_string(rates[i]);
  GST_ELEMENT_ERROR(self, STREAM, FORMAT,
                    ("cannot take %s: ostrelenc takes interleaved S16LE samples of 1 or 2 "
                     "channels at %s Hz",
                     refused.c_str(), taken.c_str()),
                    (nullptr));
  return FALSE;
}

// A failure of the library while encoding (it has run out of memory).
GstFlowReturn post_encode_error(GstOstrelEnc* self, int code) {
  GST_ELEMENT_ERROR(self, LIBRARY, ENCODE, ("%s", ostrel_error_string(code)), (nullptr));
  return GST_FLOW_ERROR;
}

GstFlowReturn push_frame(GstOstrelEnc* self, const guint8* bytes, size_t size, int samples) {
  GstAudioEncoder* base = GST_AUDIO_ENCODER(self);
  GstBuffer* buffer = gst_audio_encoder_allocate_output_buffer(base, size);
  if (!buffer) return GST_FLOW_ERROR;
  gst_buffer_fill(buffer, 0, bytes, size);
  return gst_audio_encoder_finish_frame(base, buffer, samples);
}

// End of the stream: the last frame, completed with zero samples, without the zero byte a file
// of the stream ends with; then a new encoder for whatever follows.
GstFlowReturn drain(GstOstrelEnc* self) {
  size_t size = 0;
  const int code = ostrel_encoder_finish(self->encoder, self->out, self->out_size, &size);
  GstFlowReturn ret = GST_FLOW_OK;
  if (code != OSTREL_OK) return post_encode_error(self, code);
  if (self->settings.dab) {
    // The frame held back and the last, each its own buffer; no closing byte.
    const size_t frame = static_cast<size_t>(144000 * self->settings.bitrate_kbps /
                                             ostrel_stream_sample_rate(self->settings.sample_rate));
    for (size_t at = 0; at < size && ret == GST_FLOW_OK; at += frame) {
      self->last_frame = at + frame >= size;
      ret =
          push_frame(self, self->out + at, frame, self->last_frame ? -1 : self->samples_per_frame);
    }
    self->last_frame = FALSE;
  } else if (size > 1) {
    self->last_frame = TRUE;
    ret = push_frame(self, self->out, size - 1, -1);
    self->last_frame = FALSE;
  }
  const int restarted = start_encoder(self);
  if (restarted != OSTREL_OK) {
    post_refusal(self, restarted);
    return GST_FLOW_ERROR;
  }
  return ret;
}

void to_host_order(int16_t* values, size_t count) {
  if (G_BYTE_ORDER == G_LITTLE_ENDIAN) return;
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<int16_t>(GUINT16_FROM_LE(values[i]));
}

}  // namespace

static gboolean gst_ostrel_enc_stop(GstAudioEncoder* base) {
  drop_encoder(GST_OSTREL_ENC(base));
  return TRUE;
}

static gboolean gst_ostrel_enc_set_format(GstAudioEncoder* base, GstAudioInfo* info) {
  GstOstrelEnc* self = GST_OSTREL_ENC(base);
  if (!check_input(self, info)) return FALSE;
  const int channels = GST_AUDIO_INFO_CHANNELS(info);
  ostrel_settings& s = self->settings;
  ostrel_settings_init(&s);
  GST_OBJECT_LOCK(self);
  s.layer = self->layer;
  // As the ostrel program does with a WAVE file: one channel is single channel, and two
  // channels turn a single-channel request into stereo.
  s.mode = channels == 1                    ? OSTREL_MODE_MONO
           : self->mode == OSTREL_MODE_MONO ? OSTREL_MODE_STEREO
                                            : self->mode;
  s.model = self->model;
  s.bitrate_kbps = self->bitrate_kbps;
  // The program's default follows the rate.
  const int rate = GST_AUDIO_INFO_RATE(info);
  if (!self->bitrate_set && ostrel_default_bitrate_kbps(s.layer, rate) != 0)
    s.bitrate_kbps = ostrel_default_bitrate_kbps(s.layer, rate);
  s.emphasis = self->emphasis;
  s.crc = self->crc ? 1 : 0;
  s.copyright = self->copyright ? 1 : 0;
  s.original = self->original ? 1 : 0;
  s.dab = self->dab ? 1 : 0;
  const int pad = self->pad;
  GST_OBJECT_UNLOCK(self);
  s.channels = channels;
  s.sample_rate = rate;
  if (s.dab) {
    s.crc = 1;
    s.pad_bytes = pad >= 0 ? pad : LABEL_PAD_BYTES;
    if (pad < 0 && ostrel_check_settings(&s, nullptr, 0) == OSTREL_ERROR_BITRATE)
      s.pad_bytes = SHORT_PAD_BYTES;
  }
  const int code = start_encoder(self);
  if (code != OSTREL_OK) {
    post_settings_refusal(self, code);
    return FALSE;
  }
  gst_audio_encoder_set_frame_samples_min(base, self->samples_per_frame);
  gst_audio_encoder_set_frame_samples_max(base, self->samples_per_frame);
  gst_audio_encoder_set_frame_max(base, 1);
  // The samples a decode lags the input, GStreamer's way of saying it (the delay property too).
  gst_audio_encoder_set_lookahead(base, codec_delay(s.layer));
  // A frame's samples are all in before it comes out; a DAB frame also waits for the next.
  const GstClockTime frame_time =
      gst_util_uint64_scale_int(self->samples_per_frame, GST_SECOND, s.sample_rate) *
      (s.dab ? 2 : 1);
  gst_audio_encoder_set_latency(base, frame_time, frame_time);

  GstCaps* caps = gst_caps_new_simple(
      "audio/mpeg", "mpegversion", G_TYPE_INT, 1, "mpegaudioversion", G_TYPE_INT,
      s.sample_rate < 32000 ? 2 : 1, "layer", G_TYPE_INT, s.layer, "rate", G_TYPE_INT,
      s.sample_rate, "channels", G_TYPE_INT, channels, "parsed", G_TYPE_BOOLEAN, TRUE, nullptr);
  const gboolean ok = gst_audio_encoder_set_output_format(base, caps);
  gst_caps_unref(caps);
  GstTagList* tags = gst_tag_list_new(GST_TAG_NOMINAL_BITRATE, s.bitrate_kbps * 1000, nullptr);
  gst_audio_encoder_merge_tags(base, tags, GST_TAG_MERGE_REPLACE);
  gst_tag_list_unref(tags);
  return ok;
}

// Fixed raw caps, as a CAPS event carries them, pass the accept-caps check whatever their
// format, so that set_format can say why it refuses them; the caps the element offers (the
// caps query) stay what it takes, so converters before it still choose those.
static gboolean gst_ostrel_enc_sink_query(GstAudioEncoder* base, GstQuery* query) {
  if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
    GstCaps* caps = nullptr;
    gst_query_parse_accept_caps(query, &caps);
    if (caps && gst_caps_is_fixed(caps) &&
        gst_structure_has_name(gst_caps_get_structure(caps, 0), "audio/x-raw")) {
      gst_query_set_accept_caps_result(query, TRUE);
      return TRUE;
    }
  }
  return GST_AUDIO_ENCODER_CLASS(gst_ostrel_enc_parent_class)->sink_query(base, query);
}

static GstFlowReturn gst_ostrel_enc_handle_frame(GstAudioEncoder* base, GstBuffer* buffer) {
  GstOstrelEnc* self = GST_OSTREL_ENC(base);
  if (!self->encoder) return GST_FLOW_NOT_NEGOTIATED;
  if (!buffer) return drain(self);

  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  const size_t channels = static_cast<size_t>(self->settings.channels);
  const size_t count = map.size / (2 * channels);
  // The buffer's bytes are copied: S16LE in host order, and aligned for int16_t.
  int16_t* pcm = static_cast<int16_t*>(g_memdup2(map.data, count * channels * 2));
  gst_buffer_unmap(buffer, &map);
  to_host_order(pcm, count * channels);

  // Pieces that complete at most one frame each, so that every output is one frame.
  GstFlowReturn ret = GST_FLOW_OK;
  size_t done = 0;
  while (done < count && ret == GST_FLOW_OK) {
    const size_t take =
        MIN(count - done, static_cast<size_t>(self->samples_per_frame - self->held));
    if (self->held == 0) send_label(self);
    size_t size = 0;
    const int code =
        ostrel_encode(self->encoder, pcm + done * channels, take, self->out, self->out_size, &size);
    if (code != OSTREL_OK) {
      ret = post_encode_error(self, code);
      break;
    }
    done += take;
    self->held = (self->held + static_cast<int>(take)) % self->samples_per_frame;
    if (size > 0) ret = push_frame(self, self->out, size, self->samples_per_frame);
  }
  g_free(pcm);
  return ret;
}

static GstFlowReturn gst_ostrel_enc_pre_push(GstAudioEncoder* base, GstBuffer** buffer) {
  GstOstrelEnc* self = GST_OSTREL_ENC(base);
  // The last frame lasts as long as any other: its end is filled with silence.
  if (self->last_frame)
    GST_BUFFER_DURATION(*buffer) =
        gst_util_uint64_scale_int(self->samples_per_frame, GST_SECOND, self->settings.sample_rate);
  // The lookahead moves every frame's time back by the delay; the first frame, which would
  // then start before the input and be left without a time, starts with the input's segment
  // (and lasts the rest of its time).
  if (!GST_BUFFER_PTS_IS_VALID(*buffer))
    GST_BUFFER_PTS(*buffer) = GST_AUDIO_ENCODER_INPUT_SEGMENT(base).start;
  return GST_FLOW_OK;
}

static void gst_ostrel_enc_flush(GstAudioEncoder* base) {
  GstOstrelEnc* self = GST_OSTREL_ENC(base);
  if (self->encoder && start_encoder(self) != OSTREL_OK) drop_encoder(self);
}

static void gst_ostrel_enc_set_property(GObject* object, guint id, const GValue* value,
                                        GParamSpec* pspec) {
  GstOstrelEnc* self = GST_OSTREL_ENC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_LAYER:
      self->layer = g_value_get_int(value);
      break;
    case PROP_MODE:
      self->mode = g_value_get_enum(value);
      break;
    case PROP_BITRATE:
      self->bitrate_kbps = g_value_get_int(value);
      self->bitrate_set = TRUE;
      break;
    case PROP_PSYMODEL:
      self->model = g_value_get_int(value);
      break;
    case PROP_CRC:
      self->crc = g_value_get_boolean(value);
      break;
    case PROP_EMPHASIS:
      self->emphasis = g_value_get_enum(value);
      break;
    case PROP_COPYRIGHT:
      self->copyright = g_value_get_boolean(value);
      break;
    case PROP_ORIGINAL:
      self->original = g_value_get_boolean(value);
      break;
    case PROP_DAB:
      self->dab = g_value_get_boolean(value);
      break;
    case PROP_PAD:
      self->pad = g_value_get_int(value);
      break;
    case PROP_DLS:
      g_free(self->label);
      self->label = g_value_dup_string(value);
      self->label_sent = FALSE;
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void gst_ostrel_enc_get_property(GObject* object, guint id, GValue* value,
                                        GParamSpec* pspec) {
  GstOstrelEnc* self = GST_OSTREL_ENC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_LAYER:
      g_value_set_int(value, self->layer);
      break;
    case PROP_MODE:
      g_value_set_enum(value, self->mode);
      break;
    case PROP_BITRATE:
      g_value_set_int(value, self->bitrate_kbps);
      break;
    case PROP_PSYMODEL:
      g_value_set_int(value, self->model);
      break;
    case PROP_CRC:
      g_value_set_boolean(value, self->crc);
      break;
    case PROP_EMPHASIS:
      g_value_set_enum(value, self->emphasis);
      break;
    case PROP_COPYRIGHT:
      g_value_set_boolean(value, self->copyright);
      break;
    case PROP_ORIGINAL:
      g_value_set_boolean(value, self->original);
      break;
    case PROP_DELAY:
      g_value_set_int(value, codec_delay(self->layer));
      break;
    case PROP_DAB:
      g_value_set_boolean(value, self->dab);
      break;
    case PROP_PAD:
      g_value_set_int(value, self->pad);
      break;
    case PROP_DLS:
      g_value_set_string(value, self->label);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void gst_ostrel_enc_finalize(GObject* object) {
  drop_encoder(GST_OSTREL_ENC(object));
  g_free(GST_OSTREL_ENC(object)->label);
  G_OBJECT_CLASS(gst_ostrel_enc_parent_class)->finalize(object);
}

static void gst_ostrel_enc_init(GstOstrelEnc* self) {
  ostrel_settings defaults;
  ostrel_settings_init(&defaults);
  self->layer = defaults.layer;
  self->mode = defaults.mode;
  self->bitrate_kbps = defaults.bitrate_kbps;
  self->model = defaults.model;
  self->emphasis = defaults.emphasis;
  self->bitrate_set = FALSE;
  self->crc = self->copyright = self->original = FALSE;
  self->dab = FALSE;
  self->pad = -1;
  self->label = nullptr;
  self->label_sent = TRUE;
  self->settings = defaults;
}

static void gst_ostrel_enc_class_init(GstOstrelEncClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstAudioEncoderClass* encoder_class = GST_AUDIO_ENCODER_CLASS(klass);
  object_class->set_property = gst_ostrel_enc_set_property;
  object_class->get_property = gst_ostrel_enc_get_property;
  object_class->finalize = gst_ostrel_enc_finalize;

  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                              GST_PARAM_MUTABLE_READY);
  ostrel_settings defaults;
  ostrel_settings_init(&defaults);
  g_object_class_install_property(
      object_class, PROP_LAYER,
      g_param_spec_int("layer", "Layer", "MPEG audio layer", 1, 2, 2, flags));
  g_object_class_install_property(
      object_class, PROP_MODE,
      g_param_spec_enum("mode", "Mode",
                        "Channel mode (one-channel input is always single channel; two channels "
                        "turn single-channel into stereo)",
                        GST_TYPE_OSTREL_ENC_MODE, OSTREL_MODE_STEREO, flags));
  g_object_class_install_property(
      object_class, PROP_BITRATE,
      g_param_spec_int("bitrate", "Bitrate",
                       "Bitrate in kbit/s; Layer I: 32-224 single channel, 64-448 two channels; "
                       "Layer II: 32-192 single channel, 64-384 two channels; at 16, 22.05 and "
                       "24 kHz Layer I 32-256, Layer II 8-160 (default there 160)",
                       8, 448, defaults.bitrate_kbps, flags));
  g_object_class_install_property(object_class, PROP_PSYMODEL,
                                  g_param_spec_int("psymodel", "Psychoacoustic model",
                                                   "Psychoacoustic model 1 or 2", 1, 2, 1, flags));
  g_object_class_install_property(
      object_class, PROP_CRC,
      g_param_spec_boolean("crc", "CRC", "Error protection: a CRC word in every frame", FALSE,
                           flags));
  g_object_class_install_property(
      object_class, PROP_EMPHASIS,
      g_param_spec_enum("emphasis", "Emphasis", "The emphasis field of every frame",
                        GST_TYPE_OSTREL_ENC_EMPHASIS, OSTREL_EMPHASIS_NONE, flags));
  g_object_class_install_property(
      object_class, PROP_COPYRIGHT,
      g_param_spec_boolean("copyright", "Copyright", "Set the copyright bit", FALSE, flags));
  g_object_class_install_property(
      object_class, PROP_ORIGINAL,
      g_param_spec_boolean("original", "Original", "Set the original bit", FALSE, flags));

  g_object_class_install_property(
      object_class, PROP_DAB,
      g_param_spec_boolean("dab", "DAB",
                           "DAB audio frames (48 or 24 kHz, Layer II, no emphasis; CRC forced): "
                           "the scale-factor CRC and F-PAD in every frame, whole frames only",
                           FALSE, flags));
  g_object_class_install_property(
      object_class, PROP_PAD,
      g_param_spec_int("pad", "X-PAD bytes",
                       "DAB: X-PAD bytes in every frame: 0, 4 (short) or 6 to 196 (variable); -1: "
                       "16, or 4 where the frames are too short",
                       -1, 196, -1, flags));
  g_object_class_install_property(
      object_class, PROP_DLS,
      g_param_spec_string(
          "dls", "Dynamic Label",
          "DAB: the Dynamic Label (UTF-8, up to 128 bytes), sent from the next frame on; may "
          "change while playing; empty removes it",
          nullptr,
          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                   GST_PARAM_MUTABLE_PLAYING)));
  g_object_class_install_property(
      object_class, PROP_DELAY,
      g_param_spec_int("delay", "Delay",
                       "Samples per channel by which a full-rate decode of the stream lags the "
                       "input (at the start: align by dropping that many decoded samples)",
                       0, G_MAXINT, 481,
                       static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

  gst_element_class_add_pad_template(
      element_class, ostrel_gst_template_with_rates("sink", GST_PAD_SINK, SINK_CAPS));
  gst_element_class_add_pad_template(element_class,
                                     ostrel_gst_template_with_rates("src", GST_PAD_SRC, SRC_CAPS));
  gst_element_class_set_static_metadata(
      element_class, "MPEG-1 audio Layer I/II encoder (libostrel)", "Codec/Encoder/Audio",
      "Encodes 16-bit PCM into MPEG-1 audio Layer I or Layer II frames",
      "the ostrel and palvo developers <ostrel-dev@example.org>");

  encoder_class->stop = gst_ostrel_enc_stop;
  encoder_class->set_format = gst_ostrel_enc_set_format;
  encoder_class->handle_frame = gst_ostrel_enc_handle_frame;
  encoder_class->pre_push = gst_ostrel_enc_pre_push;
  encoder_class->flush = gst_ostrel_enc_flush;
  encoder_class->sink_query = gst_ostrel_enc_sink_query;

  gst_type_mark_as_plugin_api(GST_TYPE_OSTREL_ENC_MODE, static_cast<GstPluginAPIFlags>(0));
  gst_type_mark_as_plugin_api(GST_TYPE_OSTREL_ENC_EMPHASIS, static_cast<GstPluginAPIFlags>(0));
  GST_DEBUG_CATEGORY_INIT(ostrel_enc_debug, "ostrelenc", 0, "libostrel encoder");
}
