#include "ostrel_dec.h"

#include <ostrel/decoder.h>

#include <algorithm>

#include "caps.h"

GST_DEBUG_CATEGORY_STATIC(ostrel_dec_debug);
#define GST_CAT_DEFAULT ostrel_dec_debug

// Input buffers held for their timestamps while no frame has come out of them: the decoder's
// look-ahead needs far fewer, and junk must not pile up.
constexpr int MAX_PENDING_INPUTS = 256;
// Frames per output buffer when upstream is not live: the buffer's own handling, and the
// base class's for each, is then spread over them. A live upstream gets each frame at once.
constexpr int BATCH_FRAMES = 8;

struct _GstOstrelDec {
  GstAudioDecoder parent;
  gboolean half_rate;  // property, read at start
  gboolean dab;        // property, read at start
  int rate_divisor;    // 2 at half rate, from start on
  ostrel_decoder* decoder;
  int rate, channels;       // of the output format set, 0 before the first frame
  guint64 frames_decoded;   // Layer I/II frames given out since start
  GstClockTime frame_time;  // of the last frame given out, its latency reported
  int pending_inputs;       // input buffers no frame given out has accounted for yet
  int batch_frames;         // frames per output buffer: 1 for a live upstream, 0 until asked
  // The output buffer being filled, frames decoded straight into its memory, and the input
  // buffers its frames account for.
  GstBuffer* out;
  GstMapInfo out_map;
  size_t out_values;
  int out_frames, out_inputs;
};

G_DEFINE_TYPE(GstOstrelDec, gst_ostrel_dec, GST_TYPE_AUDIO_DECODER)
// One above primary, so that decodebin and playbin prefer it to other primary decoders of
// MPEG audio for the two layers it takes.
GST_ELEMENT_REGISTER_DEFINE(ostreldec, "ostreldec", GST_RANK_PRIMARY + 1, GST_TYPE_OSTREL_DEC)

enum { PROP_0, PROP_HALF_RATE, PROP_DAB };

// The sink's rates are the library's list (ostrel_gst_template_with_rates).
constexpr char SINK_CAPS[] =
    "audio/mpeg, mpegversion = (int) 1, layer = (int) [ 1, 2 ], channels = (int) [ 1, 2 ]";

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                    "rate = (int) [ 8000, 48000 ], channels = (int) [ 1, 2 ]"));

namespace {

// The output rate of a frame; a frame without a rate (a reserved field) keeps the one before,
// or the 44.1 kHz the palvo program's WAVE header falls back to.
int rate_of(const GstOstrelDec* self, const ostrel_frame_info& info) {
  const int rate = info.sample_rate / self->rate_divisor;
  if (rate != 0) return rate;
  return self->rate ? self->rate : 44100 / self->rate_divisor;
}

bool new_format(const GstOstrelDec* self, const ostrel_frame_info& info) {
  return rate_of(self, info) != self->rate || info.channels != self->channels;
}

// The output format of a frame.
GstFlowReturn set_format_of(GstOstrelDec* self, const ostrel_frame_info& info) {
  if (!new_format(self, info)) return GST_FLOW_OK;
  const int rate = rate_of(self, info);
  GstAudioDecoder* base = GST_AUDIO_DECODER(self);
  GstAudioInfo format;
  gst_audio_info_init(&format);
  gst_audio_info_set_format(&format, GST_AUDIO_FORMAT_S16LE, rate, info.channels, nullptr);
  if (!gst_audio_decoder_set_output_format(base, &format)) return GST_FLOW_NOT_NEGOTIATED;
  self->rate = rate;
  self->channels = info.channels;
  return GST_FLOW_OK;
}

// A frame comes out once the next frame's header is in: one frame of latency, and the frames
// a buffer waits for when it holds several; set once for each frame length and rate.
void update_latency(GstOstrelDec* self, const ostrel_frame_info& info) {
  const GstClockTime frame_time =
      gst_util_uint64_scale_int(info.samples_per_channel, GST_SECOND, self->rate);
  if (frame_time == self->frame_time) return;
  self->frame_time = frame_time;
  const GstClockTime latency = frame_time * static_cast<GstClockTime>(self->batch_frames);
  gst_audio_decoder_set_latency(GST_AUDIO_DECODER(self), latency, latency);
}

// DAB: a label as it arrives, as the stream's title (UTF-8 labels only: a tag is UTF-8). A
// removed label leaves the last title alone.
void post_label(GstOstrelDec* self) {
  char label[OSTREL_MAX_LABEL_BYTES + 1];
  int charset = 0;
  const size_t n = ostrel_decoder_label(self->decoder, label, sizeof label, &charset);
  if (n == 0 || charset != OSTREL_CHARSET_UTF8 || !g_utf8_validate(label, -1, nullptr)) return;
  GstTagList* tags = gst_tag_list_new(GST_TAG_TITLE, label, nullptr);
  gst_audio_decoder_merge_tags(GST_AUDIO_DECODER(self), tags, GST_TAG_MERGE_REPLACE);
  gst_tag_list_unref(tags);
}

// One frame per buffer unless upstream says it is not live.
int batch_frames_for(GstOstrelDec* self) {
  GstQuery* query = gst_query_new_latency();
  gboolean live = TRUE;
  if (gst_pad_peer_query(GST_AUDIO_DECODER_SINK_PAD(self), query))
    gst_query_parse_latency(query, &live, nullptr, nullptr);
  gst_query_unref(query);
  return live ? 1 : BATCH_FRAMES;
}

// Lets go of the buffer being filled, unsent.
void drop_batch(GstOstrelDec* self) {
  if (!self->out) return;
  gst_buffer_unmap(self->out, &self->out_map);
  gst_buffer_unref(self->out);
  self->out = nullptr;
}

// Where the next frame goes: room for a frame in the buffer being filled.
int16_t* batch_room(GstOstrelDec* self) {
  if (!self->out) {
    const size_t bytes = 2 * size_t{OSTREL_MAX_FRAME_SAMPLES} * self->batch_frames;
    GstBuffer* buffer = gst_audio_decoder_allocate_output_buffer(GST_AUDIO_DECODER(self), bytes);
    if (!buffer) return nullptr;
    if (!gst_buffer_map(buffer, &self->out_map, GST_MAP_WRITE)) {
      gst_buffer_unref(buffer);
      return nullptr;
    }
    self->out = buffer;
    self->out_values = 0;
    self->out_frames = self->out_inputs = 0;
  }
  return reinterpret_cast<int16_t*>(self->out_map.data) + self->out_values;
}

// Sends the frames of the buffer being filled, if any.
GstFlowReturn push_batch(GstOstrelDec* self) {
  if (!self->out) return GST_FLOW_OK;
  GstBuffer* buffer = self->out;
  self->out = nullptr;
  if (G_BYTE_ORDER == G_BIG_ENDIAN) {
    auto* values = reinterpret_cast<int16_t*>(self->out_map.data);
    for (size_t i = 0; i < self->out_values; ++i)
      GST_WRITE_UINT16_LE(self->out_map.data + 2 * i, values[i]);
  }
  gst_buffer_unmap(buffer, &self->out_map);
  if (self->out_values == 0) {
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
  }
  gst_buffer_set_size(buffer, static_cast<gssize>(2 * self->out_values));
  // One input buffer per frame, in order: from a parser, each frame gets its own time. Plain
  // bytes give several frames per buffer; those after the first account for none (-1 with
  // nothing pending), and their times go on by the samples given out.
  const int inputs = self->out_inputs > 0 ? self->out_inputs : -1;
  return gst_audio_decoder_finish_frame(GST_AUDIO_DECODER(self), buffer, inputs);
}

// Adds the frame just decoded at batch_room() to the buffer being filled; sends it once full.
GstFlowReturn add_to_batch(GstOstrelDec* self, size_t values) {
  self->out_values += values;
  ++self->out_frames;
  if (self->pending_inputs > 0) {
    --self->pending_inputs;
    ++self->out_inputs;
  }
  return self->out_frames >= self->batch_frames ? push_batch(self) : GST_FLOW_OK;
}

// A frame that must not share a buffer with the frames before it (another format, a new label):
// those go out first, and the frame starts a buffer of its own.
GstFlowReturn move_to_new_batch(GstOstrelDec* self, size_t values) {
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  const int16_t* at = batch_room(self);
  std::copy_n(at, values, pcm);
  const GstFlowReturn ret = push_batch(self);
  if (ret != GST_FLOW_OK) return ret;
  int16_t* room = batch_room(self);
  if (!room) return GST_FLOW_ERROR;
  std::copy_n(pcm, values, room);
  return GST_FLOW_OK;
}

// Gives out every frame the decoder can decode from what it has been fed; from a upstream that
// is not live, the last buffer may wait for more frames.
GstFlowReturn decode_ready(GstOstrelDec* self) {
  ostrel_frame_info info;
  GstFlowReturn ret = GST_FLOW_OK;
  int code = OSTREL_OK;
  for (;;) {
    int16_t* pcm = batch_room(self);
    if (!pcm) return GST_FLOW_ERROR;
    code = ostrel_decode_frame(self->decoder, pcm, &info);
    if (code != OSTREL_OK) break;
    if (info.samples_per_channel == 0) continue;  // a Layer III frame: counted, not decoded
    if (info.crc_failed)
      GST_WARNING_OBJECT(self, "frame %" G_GUINT64_FORMAT ": CRC mismatch, replaced by silence",
                         info.frame_number);
    if (info.scf_crc_failed_groups)
      GST_WARNING_OBJECT(self, "frame %" G_GUINT64_FORMAT ": scale-factor CRC mismatch, muted",
                         info.frame_number);
    const size_t values = static_cast<size_t>(info.samples_per_channel) * info.channels;
    // A new format, or a label (a tag leaves ahead of the next buffer), starts a buffer.
    if (self->out_frames > 0 && (new_format(self, info) || info.label_changed))
      ret = move_to_new_batch(self, values);
    if (ret == GST_FLOW_OK) ret = set_format_of(self, info);
    if (ret != GST_FLOW_OK) break;
    if (info.label_changed) post_label(self);
    ++self->frames_decoded;
    update_latency(self, info);
    ret = add_to_batch(self, values);
    if (ret != GST_FLOW_OK) break;
  }
  if (ret == GST_FLOW_OK && code == OSTREL_ERROR_OUT_OF_MEMORY) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", ostrel_error_string(code)), (nullptr));
    ret = GST_FLOW_ERROR;
  }
  return ret;
}

GstFlowReturn start_again(GstOstrelDec* self) {
  drop_batch(self);
  const int code = ostrel_decoder_reset(self->decoder);
  if (code == OSTREL_OK) return GST_FLOW_OK;
  GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", ostrel_error_string(code)), (nullptr));
  return GST_FLOW_ERROR;
}

// The end of the stream, or of a part of it: every frame left, then a decoder ready to start
// again for whatever follows.
GstFlowReturn drain(GstOstrelDec* self) {
  if (!self->decoder) return GST_FLOW_OK;
  ostrel_decoder_finish(self->decoder);  // OSTREL_ERROR_FINISHED after an earlier drain
  GstFlowReturn ret = decode_ready(self);
  if (ret == GST_FLOW_OK) ret = push_batch(self);
  if (self->pending_inputs > 0 && ret == GST_FLOW_OK)
    ret = gst_audio_decoder_finish_frame(GST_AUDIO_DECODER(self), nullptr, -1);
  self->pending_inputs = 0;
  const GstFlowReturn restarted = start_again(self);
  return ret != GST_FLOW_OK ? ret : restarted;
}

}  // namespace

static gboolean gst_ostrel_dec_start(GstAudioDecoder* base) {
  GstOstrelDec* self = GST_OSTREL_DEC(base);
  ostrel_decoder_destroy(self->decoder);
  self->decoder = nullptr;
  GST_OBJECT_LOCK(self);
  ostrel_decoder_settings settings;
  ostrel_decoder_settings_init(&settings);
  const int half_rate = self->half_rate ? 1 : 0;
  settings.half_rate = half_rate;
  settings.dab = self->dab ? 1 : 0;
  GST_OBJECT_UNLOCK(self);
  const int code = ostrel_decoder_create_with(&settings, &self->decoder);
  if (code != OSTREL_OK) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", ostrel_error_string(code)), (nullptr));
    return FALSE;
  }
  self->rate_divisor = half_rate ? 2 : 1;
  self->rate = self->channels = 0;
  self->frames_decoded = 0;
  self->pending_inputs = 0;
  self->frame_time = 0;
  self->batch_frames = 0;
  return TRUE;
}

static gboolean gst_ostrel_dec_stop(GstAudioDecoder* base) {
  GstOstrelDec* self = GST_OSTREL_DEC(base);
  drop_batch(self);
  ostrel_decoder_destroy(self->decoder);
  self->decoder = nullptr;
  return TRUE;
}

// The stream says what it is, frame by frame: nothing to do with the input caps.
static gboolean gst_ostrel_dec_set_format(GstAudioDecoder*, GstCaps*) { return TRUE; }

static GstFlowReturn gst_ostrel_dec_handle_frame(GstAudioDecoder* base, GstBuffer* buffer) {
  GstOstrelDec* self = GST_OSTREL_DEC(base);
  if (!buffer) return drain(self);
  if (self->batch_frames == 0) self->batch_frames = batch_frames_for(self);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  const int code = ostrel_decoder_feed(self->decoder, map.data, map.size);
  gst_buffer_unmap(buffer, &map);
  if (code != OSTREL_OK) {
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", ostrel_error_string(code)), (nullptr));
    return GST_FLOW_ERROR;
  }
  ++self->pending_inputs;
  GstFlowReturn ret = decode_ready(self);
  if (ret == GST_FLOW_OK && self->pending_inputs > MAX_PENDING_INPUTS) {
    ret = push_batch(self);  // its inputs are older
    if (ret != GST_FLOW_OK) return ret;
    --self->pending_inputs;
    return gst_audio_decoder_finish_frame(base, nullptr, 1);  // the oldest
  }
  return ret;
}

// The base class lets go of the input buffers it holds: on a discontinuity (the decoder goes on
// with the bytes, as with junk between frames, and the frames waiting in a buffer stay), and on
// a flush, which drops the decoder's bytes too (FLUSH_STOP below, also when no frame has come
// out yet) and the frames waiting.
static void gst_ostrel_dec_flush(GstAudioDecoder* base, gboolean hard) {
  GstOstrelDec* self = GST_OSTREL_DEC(base);
  self->pending_inputs = 0;
  self->out_inputs = 0;
  if (hard) drop_batch(self);
}

static gboolean gst_ostrel_dec_sink_event(GstAudioDecoder* base, GstEvent* event) {
  GstOstrelDec* self = GST_OSTREL_DEC(base);
  if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
    // Drained here rather than by the base class, so that a stream without a single frame
    // ends with this one error, and no EOS after it.
    GST_AUDIO_DECODER_STREAM_LOCK(base);
    drain(self);
    const gboolean nothing = self->frames_decoded == 0;
    GST_AUDIO_DECODER_STREAM_UNLOCK(base);
    if (nothing) {
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("No Layer I or II frame found in the stream."),
                        (nullptr));
      gst_event_unref(event);
      return FALSE;
    }
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    // Plain bytes (a file without a parser): the decoder's time starts at 0 with them.
    const GstSegment* segment;
    gst_event_parse_segment(event, &segment);
    if (segment->format == GST_FORMAT_BYTES) {
      GstSegment time;
      gst_segment_init(&time, GST_FORMAT_TIME);
      GstEvent* replaced = gst_event_new_segment(&time);
      gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
      gst_event_unref(event);
      event = replaced;
    }
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    // A seek: the bytes after it start a new stream.
    GST_AUDIO_DECODER_STREAM_LOCK(base);
    if (self->decoder) start_again(self);
    self->pending_inputs = 0;
    GST_AUDIO_DECODER_STREAM_UNLOCK(base);
  }
  return GST_AUDIO_DECODER_CLASS(gst_ostrel_dec_parent_class)->sink_event(base, event);
}

static void gst_ostrel_dec_set_property(GObject* object, guint id, const GValue* value,
                                        GParamSpec* pspec) {
  GstOstrelDec* self = GST_OSTREL_DEC(object);
  if (id != PROP_HALF_RATE && id != PROP_DAB) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  (id == PROP_DAB ? self->dab : self->half_rate) = g_value_get_boolean(value);
  GST_OBJECT_UNLOCK(self);
}

static void gst_ostrel_dec_get_property(GObject* object, guint id, GValue* value,
                                        GParamSpec* pspec) {
  GstOstrelDec* self = GST_OSTREL_DEC(object);
  if (id != PROP_HALF_RATE && id != PROP_DAB) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  GST_OBJECT_LOCK(self);
  g_value_set_boolean(value, id == PROP_DAB ? self->dab : self->half_rate);
  GST_OBJECT_UNLOCK(self);
}

static void gst_ostrel_dec_finalize(GObject* object) {
  ostrel_decoder_destroy(GST_OSTREL_DEC(object)->decoder);
  G_OBJECT_CLASS(gst_ostrel_dec_parent_class)->finalize(object);
}

static void gst_ostrel_dec_init(GstOstrelDec* self) {
  self->half_rate = FALSE;
  self->dab = FALSE;
  self->rate_divisor = 1;
  self->decoder = nullptr;
  self->batch_frames = 0;
  self->out = nullptr;
}

static void gst_ostrel_dec_class_init(GstOstrelDecClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstAudioDecoderClass* decoder_class = GST_AUDIO_DECODER_CLASS(klass);
  object_class->set_property = gst_ostrel_dec_set_property;
  object_class->get_property = gst_ostrel_dec_get_property;
  object_class->finalize = gst_ostrel_dec_finalize;
  g_object_class_install_property(
      object_class, PROP_HALF_RATE,
      g_param_spec_boolean("half-rate", "Half rate", "Decode at half the stream's sampling rate",
                           FALSE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                    GST_PARAM_MUTABLE_READY)));
  g_object_class_install_property(
      object_class, PROP_DAB,
      g_param_spec_boolean("dab", "DAB",
                           "DAB audio frames: check the scale-factor CRC (failing groups muted) "
                           "and read the Dynamic Label, posted as the title tag",
                           FALSE,
                           static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                    GST_PARAM_MUTABLE_READY)));

  gst_element_class_add_pad_template(
      element_class, ostrel_gst_template_with_rates("sink", GST_PAD_SINK, SINK_CAPS));
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "MPEG-1 audio Layer I/II decoder (libostrel)", "Codec/Decoder/Audio",
      "Decodes MPEG-1 audio Layer I and Layer II streams into 16-bit PCM",
      "the ostrel and palvo developers <ostrel-dev@example.org>");

  decoder_class->start = gst_ostrel_dec_start;
  decoder_class->stop = gst_ostrel_dec_stop;
  decoder_class->set_format = gst_ostrel_dec_set_format;
  decoder_class->handle_frame = gst_ostrel_dec_handle_frame;
  decoder_class->flush = gst_ostrel_dec_flush;
  decoder_class->sink_event = gst_ostrel_dec_sink_event;
  GST_DEBUG_CATEGORY_INIT(ostrel_dec_debug, "ostreldec", 0, "libostrel decoder");
}
