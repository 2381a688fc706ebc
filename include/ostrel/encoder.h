/* libostrel encoder: interleaved 16-bit PCM in memory to an MPEG-1 audio Layer I/II stream, or
 * at 16, 22.05 and 24 kHz an MPEG-2 low-sampling-frequency (LSF) one.
 *
 * Typical use: ostrel_settings_init, change what differs, ostrel_encoder_create; then
 * ostrel_encode for every piece of PCM, ostrel_encoder_finish once, ostrel_encoder_destroy.
 * The bytes of all calls together are the stream, byte for byte what the ostrel program writes
 * for the same PCM (as a headerless file) with the same settings, however the PCM is split
 * into calls.
 *
 * Threads: with settings.threads n > 1 the encoder cuts the frames into chunks of
 * 147 456 samples per channel (128 Layer II or 384 Layer I frames; 3.3 s at 44.1 kHz) and codes
 * them on n worker threads of its own, each chunk from a fresh start a few frames before it
 * (those frames are coded again and dropped: 1 to 4 frames by layer and model, so at most 3 %
 * more work); the bytes are the same as with one thread. Latency: the bytes of a chunk are
 * handed out once n more chunks have been given, so up to n + 1 chunks (n of them being coded)
 * wait inside the encoder; ostrel_encoder_finish hands out the rest. Memory: besides those
 * chunks' PCM (576 KiB each for stereo), each busy thread holds one coder's working memory, the
 * same 4 MiB at most as an encoder with one thread. The calls themselves stay those of one
 * thread at a time. */
#ifndef OSTREL_ENCODER_H
#define OSTREL_ENCODER_H

#include "ostrel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The settings of an encoder. Later 1.x releases only append fields, each with a default that
 * keeps the behaviour of the releases before it; fill the struct with ostrel_settings_init. */
typedef struct ostrel_settings {
  int layer;        /* 1 or 2; default 2 */
  int mode;         /* OSTREL_MODE_*; default OSTREL_MODE_STEREO */
  int model;        /* psychoacoustic model 1 or 2; default 1 */
  int channels;     /* channels of the interleaved PCM given to ostrel_encode: 1 for
                       OSTREL_MODE_MONO, 2 for every other mode; default 2 */
  int sample_rate;  /* Hz, as the command line's -S accepts it (44100, 48000 or 32000, or the
                       low rates 22050, 24000 or 16000, each within 200 Hz); default 44100 */
  int bitrate_kbps; /* default 192; at the low rates one of the layer's LSF bitrates (Layer I
                       32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256; Layer II
                       8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160), each allowed
                       with every mode */
  int emphasis;     /* OSTREL_EMPHASIS_*; default OSTREL_EMPHASIS_NONE */
  int copyright;    /* 0 or 1; default 0 */
  int original;     /* 0 or 1; default 0 */
  int crc;          /* 0 or 1: a CRC word in every frame; default 0 */
  int threads;      /* worker threads, 0..64: 1 codes every frame in the calling thread; n > 1
                       codes chunks of 3.3 s (at 44.1 kHz) on n threads at once, with the same
                       bytes; 0 is one per processor the process may run on (its CPU
                       affinity; at most 64). Default 1. See "Threads" above. */
  /* Added in 1.3, for DAB (see "DAB" below); 0 in the struct of earlier releases. */
  int dab;       /* 0 or 1: DAB audio frames; default 0 */
  int pad_bytes; /* DAB: X-PAD bytes reserved in every frame: 0 (none), 4 (short X-PAD) or 6 to
                    196 (variable X-PAD); default 0, and 0 without dab */
} ostrel_settings;

/* DAB: with settings.dab 1 every frame is a DAB audio frame, as a DAB multiplex carries it:
 * Layer II at 48000 or 24000 Hz, emphasis none, the CRC word forced (settings.crc is then
 * ignored), and at the end of every frame the X-PAD field of settings.pad_bytes, the scale-factor
 * CRC and the two F-PAD bytes. Bitrates as without DAB (at 48 kHz the mode rules, at 24 kHz any).
 * A frame's scale-factor CRC covers the frame after it, so the encoder holds each frame until the
 * next is coded: ostrel_encode hands out one frame fewer than it codes until
 * ostrel_encoder_finish releases the last (its scale-factor CRC bytes zero). The stream is whole
 * frames and nothing else: no closing zero byte. Labels (Dynamic Label) and raw X-PAD are given
 * between ostrel_encode calls and go out from the next frame coded on; they need pad_bytes > 0. */

/* An encoder: opaque, created by ostrel_encoder_create, released by ostrel_encoder_destroy. */
typedef struct ostrel_encoder ostrel_encoder;

/* Fills *settings with the defaults above. A null pointer is ignored.
 * ostrel_settings_init(settings) passes the size of the struct this header declares. */
OSTREL_API void ostrel_settings_init_sized(ostrel_settings *settings, size_t size);
#define ostrel_settings_init(settings) \
  ostrel_settings_init_sized((settings), sizeof(ostrel_settings))

/* Creates an encoder for *settings (read during the call only) and stores it in *encoder; the
 * caller owns it and releases it with ostrel_encoder_destroy.
 * ostrel_encoder_create(settings, encoder) passes the size of the struct this header declares.
 * Returns OSTREL_OK, or with *encoder set to null (when encoder is not null):
 *   OSTREL_ERROR_INVALID_ARGUMENT  a null pointer; layer, mode, model, emphasis, copyright,
 *                                  original or crc out of range; channels not fitting the mode;
 *                                  a size below that of the 1.0 struct, or a struct from a newer
 *                                  release whose fields unknown to this library are not zero
 *   OSTREL_ERROR_SAMPLE_RATE       a rate the command line's -S refuses
 *   OSTREL_ERROR_BITRATE           not a bitrate of the layer at the rate, or at an MPEG-1 rate
 *                                  not allowed with the mode
 *   with dab 1, also (ostrel_check_settings names which):
 *   OSTREL_ERROR_INVALID_ARGUMENT  dab not 0 or 1, pad_bytes not 0 without dab, Layer I,
 *                                  emphasis other than none, pad_bytes not 0, 4 or 6..196
 *   OSTREL_ERROR_SAMPLE_RATE       a rate other than 48000 or 24000 Hz
 *   OSTREL_ERROR_BITRATE           a bitrate whose frames leave no room for the X-PAD asked for
 *   OSTREL_ERROR_OUT_OF_MEMORY
 *   OSTREL_ERROR_RESOURCE          with threads > 1, a worker thread the system refused */
OSTREL_API int ostrel_encoder_create_sized(const ostrel_settings *settings, size_t size,
                                           ostrel_encoder **encoder);
#define ostrel_encoder_create(settings, encoder) \
  ostrel_encoder_create_sized((settings), sizeof(ostrel_settings), (encoder))

/* The 1.0 entry points, which take the 1.0 struct: kept for programs built against 1.0. The
 * macros above stand for them in source. */
OSTREL_API void(ostrel_settings_init)(ostrel_settings *settings);
OSTREL_API int(ostrel_encoder_create)(const ostrel_settings *settings, ostrel_encoder **encoder);

/* Samples per channel in one frame: 384 (Layer I) or 1152 (Layer II), at every rate; 0 for a
 * null encoder. */
OSTREL_API int ostrel_samples_per_frame(const ostrel_encoder *encoder);

/* The most bytes that an ostrel_encode of samples_per_channel samples, or the
 * ostrel_encoder_finish after it, can write. With out_size at least this, neither call fails
 * for room. 0 for a null encoder; SIZE_MAX when the value does not fit. */
OSTREL_API size_t ostrel_encode_bound(const ostrel_encoder *encoder, size_t samples_per_channel);

/* Encodes samples_per_channel (0 included) interleaved samples per channel from pcm (read
 * during the call only; may be null when the count is 0). PCM that does not fill a frame is
 * kept for the next call. Writes the complete frames it can into out (out_size bytes; may be
 * null when out_size is 0) and sets *out_bytes to their size.
 * Returns OSTREL_OK, or with nothing consumed, nothing written and *out_bytes 0 (when not null):
 *   OSTREL_ERROR_INVALID_ARGUMENT  a null encoder or out_bytes, a null pcm or out with a
 *                                  non-zero count or size, or a count above SIZE_MAX / 4
 *   OSTREL_ERROR_BUFFER_TOO_SMALL  out_size is less than the bytes this call would write
 *   OSTREL_ERROR_FINISHED          ostrel_encoder_finish was called
 *   OSTREL_ERROR_OUT_OF_MEMORY     the encoder can then only be destroyed
 * A count whose frames cannot fit into out_size bytes is refused at once, before any work. */
OSTREL_API int ostrel_encode(ostrel_encoder *encoder, const int16_t *pcm,
                             size_t samples_per_channel, unsigned char *out, size_t out_size,
                             size_t *out_bytes);

/* Ends the stream: writes what is left (the last frame, completed with zero samples, when any
 * PCM is kept, and the zero byte the stream ends with; with DAB the held frame and no zero byte)
 * into out, exactly as the ostrel program
 * ends a file, and sets *out_bytes. Afterwards ostrel_encode and ostrel_encoder_finish return
 * OSTREL_ERROR_FINISHED. Errors as for ostrel_encode. */
OSTREL_API int ostrel_encoder_finish(ostrel_encoder *encoder, unsigned char *out, size_t out_size,
                                     size_t *out_bytes);

/* Frames written so far (with DAB those handed out, one fewer than coded until
 * ostrel_encoder_finish); 0 for a null encoder. */
OSTREL_API uint64_t ostrel_encoder_frames(const ostrel_encoder *encoder);

/* Bits of the last frame written so far (0 before the first): the frame's length in bits, which
 * is always a whole number of slots (32 bits in Layer I, 8 in Layer II); the ostrel program
 * reports a frame that is not. 0 for a null encoder. */
OSTREL_API uint64_t ostrel_encoder_last_frame_bits(const ostrel_encoder *encoder);

/* OSTREL_OK when the label itself is one ostrel_encoder_set_label takes (size 1..128, a known
 * charset, valid UTF-8 for OSTREL_CHARSET_UTF8), else OSTREL_ERROR_INVALID_ARGUMENT; the
 * encoder's own conditions (DAB with X-PAD) are set_label's. Allocates nothing. */
OSTREL_API int ostrel_check_label(const char *label, size_t size, int charset);

/* DAB: the Dynamic Label from the next frame coded on, `size` bytes (1..128, no terminator
 * needed) in `charset` (OSTREL_CHARSET_UTF8, which must be valid UTF-8, or
 * OSTREL_CHARSET_EBU_LATIN); its segments repeat while it is current. A longer label is refused,
 * not cut: the caller knows where its text may be cut. The same label again changes nothing.
 * Returns OSTREL_OK; OSTREL_ERROR_INVALID_ARGUMENT (a null encoder or label, a size of 0 or above
 * 128, invalid UTF-8, an unknown charset, an encoder without DAB or without X-PAD);
 * OSTREL_ERROR_FINISHED after ostrel_encoder_finish. Nothing changes on error. */
OSTREL_API int ostrel_encoder_set_label(ostrel_encoder *encoder, const char *label, size_t size,
                                        int charset);

/* DAB: sends the command that removes the label from the next frame on (and repeats it until a
 * new label). Errors as for ostrel_encoder_set_label. */
OSTREL_API int ostrel_encoder_remove_label(ostrel_encoder *encoder);

/* The X-PAD indicator of raw X-PAD. */
#define OSTREL_XPAD_SHORT 1
#define OSTREL_XPAD_VARIABLE 2

/* DAB: the caller's own X-PAD for the next frame coded alone: `size` bytes in logical order (the
 * encoder reverses them into the frame), 4 for OSTREL_XPAD_SHORT or 1..pad_bytes for
 * OSTREL_XPAD_VARIABLE (the caller keeps within what the F-PAD's indicator allows), with ci_flag 1
 * when they begin with contents indicators; a label being sent starts its current data group again
 * in the frame after. Returns OSTREL_OK; OSTREL_ERROR_INVALID_ARGUMENT (a null encoder or bytes, a
 * kind, ci_flag or size that does not fit the encoder's X-PAD, an encoder without DAB);
 * OSTREL_ERROR_FINISHED. */
OSTREL_API int ostrel_encoder_set_raw_xpad(ostrel_encoder *encoder, const unsigned char *bytes,
                                           size_t size, int kind, int ci_flag);

/* Releases the encoder; null is allowed. Unfinished PCM is dropped. */
OSTREL_API void ostrel_encoder_destroy(ostrel_encoder *encoder);

/* The bitrate in kbit/s of bitrate index `index` (1..14) of the layer's (1 or 2) MPEG-1 table,
 * 0 for any other layer or index. These are the bitrates ostrel_encoder_create accepts for the
 * layer at 44.1, 48 and 32 kHz (it also checks that the bitrate suits the mode); see
 * ostrel_bitrate_kbps_at for the low rates. */
OSTREL_API int ostrel_bitrate_kbps(int layer, int index);

/* The rate in Hz of the stream written for PCM of sample_rate Hz: 44100, 48000, 32000, 22050,
 * 24000 or 16000 for a rate within 200 Hz of one of them (the rates ostrel_encoder_create
 * accepts; the last three give low-sampling-frequency frames), 0 otherwise. */
OSTREL_API int ostrel_stream_sample_rate(int sample_rate);

/* The bitrate in kbit/s of bitrate index `index` (1..14) of the layer's (1 or 2) table at PCM of
 * sample_rate Hz: ostrel_bitrate_kbps's at the MPEG-1 rates, the low-sampling-frequency table at
 * 22.05, 24 and 16 kHz (Layer I 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256;
 * Layer II 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160); 0 for any other layer,
 * index or a rate ostrel_stream_sample_rate refuses. ostrel_encoder_create accepts exactly these
 * at the rate (at an MPEG-1 rate it also checks that the bitrate suits the mode; at the low rates
 * every bitrate goes with every mode). */
OSTREL_API int ostrel_bitrate_kbps_at(int layer, int sample_rate, int index);

/* The settings' rules, as ostrel_encoder_create applies them; none of these allocates, so a
 * client can ask them as often as it likes (a menu, a property's allowed values). Added in
 * 1.2. */

/* Checks *settings (of `size` bytes, as for ostrel_encoder_create_sized) as
 * ostrel_encoder_create would and returns the code it would return for them (OSTREL_OK,
 * OSTREL_ERROR_INVALID_ARGUMENT, OSTREL_ERROR_SAMPLE_RATE or OSTREL_ERROR_BITRATE), without
 * creating anything. When why is not null and why_size > 0, one line of English without a
 * newline (empty for OSTREL_OK) names the setting refused and what it allows, cut to
 * why_size - 1 bytes and always terminated; 128 bytes hold every line of this release.
 * The reason is a code plus text, not one enum value per field, so that the fields later
 * releases append are checked and named with no new codes: callers branch on the code and show
 * the text. ostrel_check_settings(settings, why, why_size) passes the size of the struct this
 * header declares. */
OSTREL_API int ostrel_check_settings_sized(const ostrel_settings *settings, size_t size, char *why,
                                           size_t why_size);
#define ostrel_check_settings(settings, why, why_size) \
  ostrel_check_settings_sized((settings), sizeof(ostrel_settings), (why), (why_size))

/* The bitrate in kbit/s the ostrel program takes without -B for the layer at PCM of
 * sample_rate Hz: 192 where the layer's table at the rate has it, else the table's highest
 * (Layer II at the low rates: 160). 0 for a layer other than 1 or 2 or a rate
 * ostrel_stream_sample_rate refuses. */
OSTREL_API int ostrel_default_bitrate_kbps(int layer, int sample_rate);

/* The stream sampling rates in Hz the encoder accepts, ascending (16000, 22050, 24000, 32000,
 * 44100, 48000; each also within 200 Hz, see ostrel_stream_sample_rate): writes the first
 * min(count, cap) of them into out (may be null when cap is 0) and returns count. */
OSTREL_API size_t ostrel_sample_rates(int *out, size_t cap);

/* The bitrates in kbit/s, ascending, that ostrel_encoder_create accepts for the layer at PCM of
 * sample_rate Hz with `channels` (1: OSTREL_MODE_MONO, 2: every other mode): writes the first
 * min(count, cap) into out (may be null when cap is 0) and returns count, at most 14; 0 for a
 * layer, rate or channel count the encoder refuses. */
OSTREL_API size_t ostrel_bitrates_allowed(int layer, int sample_rate, int channels, int *out,
                                          size_t cap);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_ENCODER_H */
