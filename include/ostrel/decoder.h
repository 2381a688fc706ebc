/* libostrel decoder: an MPEG-1 audio Layer I/II stream in memory to interleaved 16-bit PCM.
 *
 * Typical use: ostrel_decoder_settings_init, change what differs, ostrel_decoder_create_with
 * (or ostrel_decoder_create); then, for every piece of the stream, ostrel_decoder_feed
 * followed by ostrel_decode_frame until it returns OSTREL_NEED_INPUT; at the end of the stream
 * ostrel_decoder_finish and ostrel_decode_frame until it returns OSTREL_END;
 * ostrel_decoder_destroy. Frames and samples are the same, bit for bit, whatever the sizes of
 * the pieces fed, and equal what the palvo program writes with -R (and -R -H at half rate).
 * The stream is untrusted: any bytes are handled as palvo handles them; bytes without a
 * syncword are skipped. ID3 tags are not part of the stream: ID3v2 tags at its start are
 * skipped, and an ID3v1 tag (its last 128 bytes, beginning "TAG") is left out. */
#ifndef OSTREL_DECODER_H
#define OSTREL_DECODER_H

#include "ostrel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OSTREL_MAX_FRAME_SAMPLES 2304 /* interleaved values one frame can produce */

/* What ostrel_decode_frame tells about a frame. Later 1.x releases only append fields. */
typedef struct ostrel_frame_info {
  uint64_t frame_number;   /* 0 for the first frame found */
  int layer;               /* 1 or 2; 3 for a Layer III frame (counted, not decoded); 0 for the
                              reserved layer code */
  int mode;                /* the header's mode field, 0..3 (OSTREL_MODE_* of common.h) */
  int mode_extension;      /* the header's mode extension field, 0..3 */
  int bitrate_kbps;        /* 0 for index 0 or 15 */
  int sample_rate;         /* the stream's rate in Hz, 0 for the reserved index */
  int channels;            /* 1 or 2 */
  int crc_protected;       /* the frame carries a CRC word */
  int crc_failed;          /* the CRC did not match: the frame became one frame of silence */
  int clipped;             /* output samples of this frame that had to be clipped */
  int samples_per_channel; /* PCM produced by this frame: 384 or 1152, half at half rate, 0
                              when not decoded */
  int emphasis, copyright, original; /* the header's fields */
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
                    samples; 0 is one per online processor (at most 64). Default 1. See
                    "Threads" above. */
} ostrel_decoder_settings;

/* Fills *settings with the defaults above. A null pointer is ignored.
 * ostrel_decoder_settings_init(settings) passes the size of the struct this header declares. */
OSTREL_API void ostrel_decoder_settings_init_sized(ostrel_decoder_settings *settings, size_t size);
#define ostrel_decoder_settings_init(settings) \
  ostrel_decoder_settings_init_sized((settings), sizeof(ostrel_decoder_settings))

/* Creates a decoder for *settings (read during the call only) and stores it in *decoder; the
 * caller owns it. ostrel_decoder_create_with(settings, decoder) passes the size of the struct
 * this header declares.
 * Returns OSTREL_OK, OSTREL_ERROR_INVALID_ARGUMENT (a null pointer; half_rate not 0 or 1; a size
 * below that of the first struct, or a struct from a newer release whose fields unknown to this
 * library are not zero) or OSTREL_ERROR_OUT_OF_MEMORY, with *decoder set to null on error (when
 * decoder is not null). */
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

/* Decodes the next frame found. pcm must have room for OSTREL_MAX_FRAME_SAMPLES values.
 * Returns:
 *   OSTREL_OK           *info filled and info->samples_per_channel * info->channels
 *                       interleaved samples (channel 0 first) in pcm
 *   OSTREL_NEED_INPUT   the next frame cannot yet be decoded exactly as a decode of the whole
 *                       stream would: a frame is decoded once enough bytes follow its
 *                       syncword (the reader reads past the frame's end, and the last 128
 *                       bytes may be an ID3v1 tag), or once the input is finished
 *   OSTREL_END          the input is finished and no frame is left (an input without any
 *                       syncword gives OSTREL_END at once)
 *   OSTREL_ERROR_INVALID_ARGUMENT  a null pointer
 *   OSTREL_ERROR_OUT_OF_MEMORY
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

/* Releases the decoder; null is allowed. */
OSTREL_API void ostrel_decoder_destroy(ostrel_decoder *decoder);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_DECODER_H */
