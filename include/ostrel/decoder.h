/* libostrel decoder: an MPEG audio Layer I/II stream in memory to interleaved 16-bit PCM:
 * MPEG-1 (ISO/IEC 11172-3) and the low sampling rates of MPEG-2 (ISO/IEC 13818-3: 16000, 22050
 * and 24000 Hz).
 *
 * Typical use: ostrel_decoder_settings_init, change what differs, ostrel_decoder_create_with
 * (or ostrel_decoder_create); then, for every piece of the stream, ostrel_decoder_feed
 * followed by ostrel_decode_frame until it returns OSTREL_NEED_INPUT; at the end of the stream
 * ostrel_decoder_finish and ostrel_decode_frame until it returns OSTREL_END;
 * ostrel_decoder_destroy. Frames and samples are the same, bit for bit, whatever the sizes of
 * the pieces fed, and equal what the palvo program writes with -R (and -R -H at half rate).
 * ID3 tags are not part of the stream: ID3v2 tags at its start are skipped, and an ID3v1 tag
 * (its last 128 bytes, beginning "TAG") is left out.
 *
 * The stream is untrusted, and a frame is a frame only when the stream says so. A candidate is
 * a syncword (twelve 1 bits) at a byte boundary whose header is valid: a layer code other than
 * 00, a bitrate index other than 0 (free format, not decoded) and 15, a sampling index other
 * than 3; its length L follows from the header. A candidate is confirmed in sync when the frame
 * before it was confirmed and ended exactly where it begins; out of sync (the first frame, or
 * after skipped bytes) when the 4 bytes after its L bytes hold a valid header with the same
 * MPEG version, layer and sampling index, or when fewer than 4 bytes of the stream follow it
 * and it lies wholly inside the stream. Only confirmed frames are returned, each decoded from
 * its own L bytes; everything else is skipped one byte at a time (ostrel_decoder_bytes_skipped).
 * Layer III frames are confirmed and returned like the others but not decoded.
 *
 * Memory: only creating a decoder and ostrel_decoder_feed allocate. ostrel_decode_frame
 * never does, so it never fails for want of memory and never leaves a frame half decoded
 * (with threads > 1 it does allocate; OSTREL_ERROR_OUT_OF_MEMORY from it then leaves the
 * decoder only to be destroyed).
 *
 * Threads: with settings.threads n > 1 the frames are found in the calling thread, exactly as
 * above, each read only as far as its CRC reaches, and runs of 4 608 sample times (128 Layer II or
 * 384 Layer I frames, 3.3 s at 44.1 kHz) are decoded on n worker threads of the decoder's own, each
 * from a fresh decoder started one or more frames before the run (frames that synthesize
 * nothing, such as CRC failures, push that start further back) so that its synthesis history
 * is the whole stream's; the frames, infos, samples and bytes skipped are the same as with one
 * thread. Latency: ostrel_decode_frame returns OSTREL_NEED_INPUT until n runs are under way
 * (or the input is finished) and only then their frames, in order, so up to n runs and the
 * bytes they are decoded from wait inside. Memory: those runs' samples (576 KiB each for
 * stereo Layer II) and bytes, the runs ostrel_decode_frames lent and the caller still holds,
 * and each busy thread one decoder's working memory, at most the 4 MiB of a decoder with one
 * thread. */
#ifndef OSTREL_DECODER_H
#define OSTREL_DECODER_H

#include "ostrel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OSTREL_MAX_FRAME_SAMPLES 2304 /* interleaved values one frame can produce */

/* What ostrel_decode_frame tells about a frame. Later 1.x releases only append fields. */
typedef struct ostrel_frame_info {
  uint64_t frame_number;   /* 0 for the first frame */
  int layer;               /* 1 or 2; 3 for a Layer III frame (counted, not decoded) */
  int mode;                /* the header's mode field, 0..3 (OSTREL_MODE_* of common.h) */
  int mode_extension;      /* the header's mode extension field, 0..3 */
  int bitrate_kbps;        /* from the table of the frame's MPEG version and layer */
  int sample_rate;         /* the frame's rate in Hz: 32000, 44100, 48000, or for the low
                              sampling rates 16000, 22050, 24000 */
  int channels;            /* 1 or 2 */
  int crc_protected;       /* the frame carries a CRC word */
  int crc_failed;          /* the CRC did not match: the frame became one frame of silence */
  int clipped;             /* output samples of this frame that had to be clipped */
  int samples_per_channel; /* PCM produced by this frame: 384 or 1152, half at half rate, 0
                              when not decoded */
  int emphasis, copyright, original; /* the header's fields */
  /* Added in 1.3: */
  int bytes_missing; /* bytes the frame lacked because the stream ended inside it (a last frame
                        in sync is decoded with zero bits for them); 0 for a whole frame */
  /* Added in 1.3, for DAB; 0 without the decoder setting dab. */
  int scf_crc_checked;       /* the frame's scale factors were checked against the scale-factor
                                CRC the frame before carried (not after a frame that was not a
                                whole Layer II frame, nor in a frame whose CRC word failed) */
  int scf_crc_failed_groups; /* the groups that failed, bit k for group k (subbands 0-3, 4-7,
                                8-15, 16 and up): their scale factors were muted */
  int label_changed;         /* this frame's X-PAD completed a new Dynamic Label, or removed the
                                label: ostrel_decoder_label has the new one (empty if removed) */
} ostrel_frame_info;

/* A decoder: opaque, created by ostrel_decoder_create, released by ostrel_decoder_destroy. */
typedef struct ostrel_decoder ostrel_decoder;

/* The settings of a decoder. Later 1.x releases only append fields, each with a default that
 * keeps the behaviour of the releases before it; fill the struct with
 * ostrel_decoder_settings_init. */
typedef struct ostrel_decoder_settings {
  int half_rate; /* 1 decodes at half the stream's rate (16 samples per 32 subband samples), 0
                    at the full rate; default 0 */
  int threads;   /* worker threads, 0..64: 1 decodes every frame in the calling thread; n > 1
                    decodes runs of frames on n threads at once, with the same frames and
                    samples; 0 is one per processor the process may run on (its CPU
                    affinity; at most 64). Default 1. See "Threads" above. */
  int dab;       /* 1: DAB audio frames: every Layer II frame's scale factors are checked
                    against the scale-factor CRC at the end of the frame before, the groups
                    that fail are muted (every scale factor of their subbands set to index 62,
                    as DAB receivers conceal), and the F-PAD, X-PAD and Dynamic Labels are
                    read; 0 (default): the frame tail is ancillary data, ignored. Added in
                    1.3. */
} ostrel_decoder_settings;

/* Fills *settings with the defaults above. A null pointer is ignored.
 * ostrel_decoder_settings_init(settings) passes the size of the struct this header declares. */
OSTREL_API void ostrel_decoder_settings_init_sized(ostrel_decoder_settings *settings, size_t size);
#define ostrel_decoder_settings_init(settings) \
  ostrel_decoder_settings_init_sized((settings), sizeof(ostrel_decoder_settings))

/* Creates a decoder for *settings (read during the call only) and stores it in *decoder; the
 * caller owns it. ostrel_decoder_create_with(settings, decoder) passes the size of the struct
 * this header declares.
 * Returns OSTREL_OK, OSTREL_ERROR_INVALID_ARGUMENT (a null pointer; half_rate or dab not 0 or 1; a
 * size below that of the first struct, or a struct from a newer release whose fields unknown to
 * this library are not zero), OSTREL_ERROR_OUT_OF_MEMORY or OSTREL_ERROR_RESOURCE (with threads >
 * 1, a worker thread the system refused), with *decoder set to null on error (when decoder is not
 * null). */
OSTREL_API int ostrel_decoder_create_sized(const ostrel_decoder_settings *settings, size_t size,
                                           ostrel_decoder **decoder);
#define ostrel_decoder_create_with(settings, decoder) \
  ostrel_decoder_create_sized((settings), sizeof(ostrel_decoder_settings), (decoder))

/* Creates a decoder with the default settings but half_rate, as ostrel_decoder_create_with does. */
OSTREL_API int ostrel_decoder_create(int half_rate, ostrel_decoder **decoder);

/* Appends size bytes of the stream (copied: the caller's buffer is free on return; data may be
 * null when size is 0). Returns OSTREL_OK; OSTREL_ERROR_INVALID_ARGUMENT (a null decoder, or
 * null data with a non-zero size); OSTREL_ERROR_FINISHED after ostrel_decoder_finish;
 * OSTREL_ERROR_OUT_OF_MEMORY (nothing appended). */
OSTREL_API int ostrel_decoder_feed(ostrel_decoder *decoder, const void *data, size_t size);

/* Marks the end of the stream. Returns OSTREL_OK; OSTREL_ERROR_INVALID_ARGUMENT for a null
 * decoder; OSTREL_ERROR_FINISHED when called before. */
OSTREL_API int ostrel_decoder_finish(ostrel_decoder *decoder);

/* Decodes the next confirmed frame. pcm must have room for OSTREL_MAX_FRAME_SAMPLES values.
 * Returns:
 *   OSTREL_OK           *info filled and info->samples_per_channel * info->channels
 *                       interleaved samples (channel 0 first) in pcm
 *   OSTREL_NEED_INPUT   the next frame cannot yet be decided exactly as a decode of the whole
 *                       stream would decide it: a frame is returned as soon as its own bytes
 *                       (and, out of sync, the 4 bytes after them) have been fed, or once the
 *                       input is finished (bytes that could begin a final ID3v1 tag wait for
 *                       more input or the end)
 *   OSTREL_END          the input is finished and no frame is left (an input without any
 *                       confirmed frame gives OSTREL_END at once)
 *   OSTREL_ERROR_INVALID_ARGUMENT  a null pointer
 * pcm and *info are changed only with OSTREL_OK. A decoder fed in small pieces, decoding as it
 * goes, holds only the bytes the next frame needs.
 * ostrel_decode_frame(decoder, pcm, info) passes the size of the struct this header declares;
 * the library writes exactly size bytes of *info, zero where a field is unknown to it, and
 * refuses a size below that of the 1.0 struct with OSTREL_ERROR_INVALID_ARGUMENT. */
OSTREL_API int ostrel_decode_frame_sized(ostrel_decoder *decoder, int16_t *pcm,
                                         ostrel_frame_info *info, size_t size);
#define ostrel_decode_frame(decoder, pcm, info) \
  ostrel_decode_frame_sized((decoder), (pcm), (info), sizeof(ostrel_frame_info))

/* The 1.0 entry point, which fills the 1.0 struct: kept for programs built against 1.0. The
 * macro above stands for it in source. */
OSTREL_API int(ostrel_decode_frame)(ostrel_decoder *decoder, int16_t *pcm, ostrel_frame_info *info);

/* Samples a decoder lent to its caller (ostrel_decode_frames); released by ostrel_lent_release.
 * Added in 1.4. */
typedef struct ostrel_lent_samples ostrel_lent_samples;

/* Decodes the next confirmed frames, as ostrel_decode_frame would one after the other, and lends
 * their samples instead of copying them into a buffer of the caller's: with threads > 1 they are
 * the memory a worker decoded them into. Returns:
 *   OSTREL_OK           *count frames, 1 to max_frames of them (fewer may come: a run ends
 *                       with the frames decoded so far, and with a frame whose label_changed is
 *                       set), their infos in infos[0 .. *count) (info_size bytes each, filled as
 *                       ostrel_decode_frame fills one), *pcm their interleaved samples one frame
 *                       after the other (the sum of samples_per_channel * channels values), and
 *                       *lent what holds them: they stay valid and unchanged until
 *                       ostrel_lent_release(*lent), which may be called from any thread, in any
 *                       order, before or after ostrel_decoder_destroy, and must be called once
 *                       for each run lent
 *   OSTREL_NEED_INPUT, OSTREL_END  as for ostrel_decode_frame, with *count 0 and *pcm and *lent
 *                       null
 *   OSTREL_ERROR_INVALID_ARGUMENT  a null pointer, max_frames 0, or info_size below that of the
 *                       1.0 struct
 *   OSTREL_ERROR_OUT_OF_MEMORY  with one thread, no frame taken (the call may be made again);
 *                       with threads > 1 as for ostrel_decode_frame
 * The decoder's state (ostrel_decoder_bytes_skipped, ostrel_decoder_label, ostrel_decoder_xpad,
 * the counts) is as of the last frame of the run. The two calls may be mixed. Unlike
 * ostrel_decode_frame it may allocate. ostrel_decode_frames(...) passes the size of the struct
 * this header declares. Added in 1.4. */
OSTREL_API int ostrel_decode_frames_sized(ostrel_decoder *decoder, size_t max_frames,
                                          ostrel_frame_info *infos, size_t info_size, size_t *count,
                                          const int16_t **pcm, ostrel_lent_samples **lent);
#define ostrel_decode_frames(decoder, max_frames, infos, count, pcm, lent)                         \
  ostrel_decode_frames_sized((decoder), (max_frames), (infos), sizeof(ostrel_frame_info), (count), \
                             (pcm), (lent))

/* Gives lent samples back; null is allowed. Added in 1.4. */
OSTREL_API void ostrel_lent_release(ostrel_lent_samples *lent);

/* The stream bytes skipped so far: those no confirmed frame covers, leaving out the ID3 tags
 * and a run of zero bytes that ends the stream (such as the zero byte ostrel writes after its
 * last frame). Zero bytes are held back from the count until more input, or the end, shows
 * whether they end the stream. With threads > 1, the count as one thread has it when it
 * returns the last frame returned, and after OSTREL_END the whole count. 0 for a null
 * decoder. */
OSTREL_API uint64_t ostrel_decoder_bytes_skipped(const ostrel_decoder *decoder);

/* Drops everything the decoder holds (bytes fed and not yet decoded, the synthesis history,
 * the frame and skipped-byte counts, the finished mark) and starts it again at the beginning of
 * a stream, with its settings (half rate, threads) kept: it then decodes the bytes fed after it
 * exactly as a new decoder would. For a flush or a seek in a player. Returns OSTREL_OK;
 * OSTREL_ERROR_INVALID_ARGUMENT for a null decoder; OSTREL_ERROR_OUT_OF_MEMORY or
 * OSTREL_ERROR_RESOURCE (a worker thread refused), with the decoder as it was. */
OSTREL_API int ostrel_decoder_reset(ostrel_decoder *decoder);

/* DAB (the setting dab 1): the current Dynamic Label as of the last frame returned, the label
 * whose segments all arrived with good CRCs last (none before the first, none after a remove
 * command). Copies up to cap - 1 of its bytes into out (may be null when cap is 0) and a
 * terminating zero, stores its character set (OSTREL_CHARSET_UTF8 or OSTREL_CHARSET_EBU_LATIN; the
 * bytes are as sent, not converted) in *charset when not null, and returns its length in bytes (at
 * most 128), 0 when there is none, without DAB, or for a null decoder. */
OSTREL_API size_t ostrel_decoder_label(const ostrel_decoder *decoder, char *out, size_t cap,
                                       int *charset);

/* DAB: the X-PAD field of the last frame returned, in logical order (the frame stores it
 * reversed): copies the first min(length, cap) bytes into out (may be null when cap is 0) and
 * returns its length, at most 196; 0 without X-PAD, without DAB or for a null decoder. */
OSTREL_API size_t ostrel_decoder_xpad(const ostrel_decoder *decoder, unsigned char *out,
                                      size_t cap);

/* DAB: the frames returned so far in which at least one group failed the scale-factor CRC; 0
 * without DAB or for a null decoder. */
OSTREL_API uint64_t ostrel_decoder_scf_crc_errors(const ostrel_decoder *decoder);
/* What the decoder met in the frames it returned (since it was created, reset or seeked), so
 * that damage is told rather than hidden: each of it also shows in the frames' infos. Added in
 * 1.3; later 1.x releases only append fields. */
typedef struct ostrel_decoder_stats {
  uint64_t frames;          /* frames returned */
  uint64_t crc_failures;    /* of them, frames whose CRC failed: one frame of silence each */
  uint64_t cut_short;       /* frames the end of the stream cut short (0 or 1: the last) */
  uint64_t bytes_missing;   /* the bytes those frames lacked */
  uint64_t format_changes;  /* frames whose sampling rate or channel count differs from the
                               frame before */
  uint64_t rate_changes;    /* of them, those whose sampling rate differs */
  uint64_t channel_changes; /* of them, those whose channel count differs */
} ostrel_decoder_stats;

/* Fills *stats (`size` bytes: ostrel_decoder_get_stats passes the size of the struct this header
 * declares; zero past the fields this library knows). With threads > 1 the counts are those of
 * the frames returned, as with one thread. Returns OSTREL_OK, or OSTREL_ERROR_INVALID_ARGUMENT
 * for a null pointer or a size below that of the 1.3 struct. */
OSTREL_API int ostrel_decoder_get_stats_sized(const ostrel_decoder *decoder,
                                              ostrel_decoder_stats *stats, size_t size);
#define ostrel_decoder_get_stats(decoder, stats) \
  ostrel_decoder_get_stats_sized((decoder), (stats), sizeof(ostrel_decoder_stats))

/* Seeks: after it, the decoder returns the stream's samples from per-channel sample `sample`
 * on (counted from the first sample of the first frame, at the decoder's output rate: halved
 * at half rate), exactly those a decode from the start gives from there. It drops what it
 * holds, as ostrel_decoder_reset does, and sets *feed_from to the byte offset (counted as the
 * bytes fed before: from the first one fed after creation or reset) from which the caller then
 * feeds the stream. The frames between that offset and the target are decoded only to warm the
 * synthesis up and are not returned; the first frame returned is trimmed to begin at `sample`
 * (its info's samples_per_channel counts what is left; its other fields are the frame's).
 * A frame number in the infos keeps counting from the stream's first frame.
 * The decoder knows where the frames are from the frames it has returned: a target within
 * them costs a few frames' decoding; one beyond, or a decoder that has returned nothing yet,
 * feeds from the last place it knows (0 for a new decoder) and decodes everything up to the
 * target. A target at or past the end gives no frame (OSTREL_END once finished).
 * The counts (ostrel_decoder_get_stats, ostrel_decoder_bytes_skipped) start again; those of
 * the warm-up frames are left out. Returns OSTREL_OK; OSTREL_ERROR_INVALID_ARGUMENT for a null
 * pointer; OSTREL_ERROR_OUT_OF_MEMORY or OSTREL_ERROR_RESOURCE, with the decoder as it was.
 * Added in 1.3. */
OSTREL_API int ostrel_decoder_seek(ostrel_decoder *decoder, uint64_t sample, uint64_t *feed_from);

/* Releases the decoder; null is allowed. */
OSTREL_API void ostrel_decoder_destroy(ostrel_decoder *decoder);

/* Bytes enough for ostrel_probe_frames to see any frame and the header after it: the longest
 * frame (Layer II, 384 kbit/s at 32 kHz, padded: 1729 bytes) and 4. */
#define OSTREL_PROBE_BYTES 1733

/* 1 when data, the first size bytes of an input (all of it when complete is not 0), begins with
 * an MPEG audio frame of any layer (Layer III included) that what follows confirms; 0 otherwise
 * and for a null data. The first 4 bytes must be a valid header (syncword, layer code not 00,
 * bitrate index neither 0 nor 15, sampling index not 3), and at that frame's length there must
 * be a valid header of the same version, layer and sampling index, or, for a complete input,
 * the end of the input fewer than 4 bytes after the frame. ostrel refuses such input as PCM. */
OSTREL_API int ostrel_probe_frames(const void *data, size_t size, int complete);

/* What a stream is, from its first frame, without decoding. Added in 1.3; later 1.x releases
 * only append fields. */
typedef struct ostrel_stream_info {
  int version;                 /* 1 for MPEG-1, 2 for the low sampling rates of MPEG-2 */
  int layer;                   /* 1, 2, or 3 (a Layer III stream: found, not decodable) */
  int sample_rate;             /* Hz */
  int channels;                /* 1 or 2 */
  int mode;                    /* OSTREL_MODE_* */
  int bitrate_kbps;            /* the first frame's */
  int frame_bytes;             /* the first frame's length, its padding slot included */
  int samples_per_frame;       /* per channel: 384 (Layer I), 1152 (II and III); 576 for Layer III
                                  at the low rates */
  uint64_t first_frame_offset; /* bytes before the first frame (ID3v2 tags, junk) */
  uint64_t duration_samples;   /* per channel, of the whole stream: see duration_exact */
  int duration_exact;          /* 1 when every frame from the first follows the one before up to
                                  the stream's end (a trailing ID3v1 tag and up to 3 bytes aside):
                                  duration_samples is then the decode's count; 0 when junk or a cut
                                  interrupts them, and duration_samples an estimate from the bytes
                                  after the first frame at the first frame's mean length */
} ostrel_stream_info;

/* Reads the first frame of data (size bytes, taken as the whole stream) that the decoder
 * would confirm (the rule above: ID3v2 tags at the start skipped, junk skipped) and fills
 * *info (`size` of it: ostrel_probe_stream passes the size of the struct this header
 * declares) from its header, without decoding any audio. Returns OSTREL_OK; OSTREL_END when
 * data holds no confirmed frame (*info untouched); OSTREL_ERROR_INVALID_ARGUMENT for a null
 * info, null data with a non-zero size or an info size below that of the 1.3 struct;
 * OSTREL_ERROR_OUT_OF_MEMORY. */
OSTREL_API int ostrel_probe_stream_sized(const void *data, size_t size, ostrel_stream_info *info,
                                         size_t info_size);
#define ostrel_probe_stream(data, size, info) \
  ostrel_probe_stream_sized((data), (size), (info), sizeof(ostrel_stream_info))

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_DECODER_H */
