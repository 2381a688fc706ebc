/* libostrel encoder: interleaved 16-bit PCM in memory to an MPEG-1 audio Layer I/II stream.
 *
 * Typical use: ostrel_settings_init, change what differs, ostrel_encoder_create; then
 * ostrel_encode for every piece of PCM, ostrel_encoder_finish once, ostrel_encoder_destroy.
 * The bytes of all calls together are the stream, byte for byte what the ostrel program writes
 * for the same PCM (as a headerless file) with the same settings, however the PCM is split
 * into calls. */
#ifndef OSTREL_ENCODER_H
#define OSTREL_ENCODER_H

#include "ostrel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OSTREL_MODE_STEREO 0
#define OSTREL_MODE_JOINT_STEREO 1
#define OSTREL_MODE_DUAL_CHANNEL 2
#define OSTREL_MODE_MONO 3

#define OSTREL_EMPHASIS_NONE 0
#define OSTREL_EMPHASIS_50_15 1
#define OSTREL_EMPHASIS_CCITT_J17 3

typedef struct ostrel_settings {
  int layer;        /* 1 or 2; default 2 */
  int mode;         /* OSTREL_MODE_*; default OSTREL_MODE_STEREO */
  int model;        /* psychoacoustic model 1 or 2; default 1 */
  int channels;     /* channels of the interleaved PCM given to ostrel_encode: 1 for
                       OSTREL_MODE_MONO, 2 for every other mode; default 2 */
  int sample_rate;  /* Hz, as the command line's -S accepts it (44100, 48000 or 32000, each
                       within 200 Hz); default 44100 */
  int bitrate_kbps; /* default 192 */
  int emphasis;     /* OSTREL_EMPHASIS_*; default OSTREL_EMPHASIS_NONE */
  int copyright;    /* 0 or 1; default 0 */
  int original;     /* 0 or 1; default 0 */
  int crc;          /* 0 or 1: a CRC word in every frame; default 0 */
} ostrel_settings;

/* An encoder: opaque, created by ostrel_encoder_create, released by ostrel_encoder_destroy. */
typedef struct ostrel_encoder ostrel_encoder;

/* Fills *settings with the defaults above. A null pointer is ignored. */
OSTREL_API void ostrel_settings_init(ostrel_settings *settings);

/* Creates an encoder for *settings (read during the call only) and stores it in *encoder; the
 * caller owns it and releases it with ostrel_encoder_destroy.
 * Returns OSTREL_OK, or with *encoder set to null (when encoder is not null):
 *   OSTREL_ERROR_INVALID_ARGUMENT  a null pointer; layer, mode, model, emphasis, copyright,
 *                                  original or crc out of range; channels not fitting the mode
 *   OSTREL_ERROR_SAMPLE_RATE       a rate the command line's -S refuses
 *   OSTREL_ERROR_BITRATE           not a bitrate of the layer, or not allowed with the mode
 *   OSTREL_ERROR_OUT_OF_MEMORY */
OSTREL_API int ostrel_encoder_create(const ostrel_settings *settings, ostrel_encoder **encoder);

/* Samples per channel in one frame: 384 (Layer I) or 1152 (Layer II); 0 for a null encoder. */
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
 *   OSTREL_ERROR_INVALID_ARGUMENT  a null encoder or out_bytes, or a null pcm or out with a
 *                                  non-zero count or size
 *   OSTREL_ERROR_BUFFER_TOO_SMALL  out_size is less than the bytes this call would write
 *   OSTREL_ERROR_FINISHED          ostrel_encoder_finish was called
 *   OSTREL_ERROR_OUT_OF_MEMORY     the encoder can then only be destroyed */
OSTREL_API int ostrel_encode(ostrel_encoder *encoder, const int16_t *pcm,
                             size_t samples_per_channel, unsigned char *out, size_t out_size,
                             size_t *out_bytes);

/* Ends the stream: writes what is left (the last frame, completed with zero samples, when any
 * PCM is kept, and the zero byte the stream ends with) into out, exactly as the ostrel program
 * ends a file, and sets *out_bytes. Afterwards ostrel_encode and ostrel_encoder_finish return
 * OSTREL_ERROR_FINISHED. Errors as for ostrel_encode. */
OSTREL_API int ostrel_encoder_finish(ostrel_encoder *encoder, unsigned char *out, size_t out_size,
                                     size_t *out_bytes);

/* Frames written so far; 0 for a null encoder. */
OSTREL_API uint64_t ostrel_encoder_frames(const ostrel_encoder *encoder);

/* Bits of the last frame written so far (0 before the first): the frame's length in bits, which
 * is always a whole number of slots (32 bits in Layer I, 8 in Layer II); the ostrel program
 * reports a frame that is not. 0 for a null encoder. */
OSTREL_API uint64_t ostrel_encoder_last_frame_bits(const ostrel_encoder *encoder);

/* Releases the encoder; null is allowed. Unfinished PCM is dropped. */
OSTREL_API void ostrel_encoder_destroy(ostrel_encoder *encoder);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_ENCODER_H */
