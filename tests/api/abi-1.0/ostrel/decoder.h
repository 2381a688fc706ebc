/* libostrel decoder: an MPEG-1 audio Layer I/II stream in memory to interleaved 16-bit PCM.
 *
 * Typical use: ostrel_decoder_create; then, for every piece of the stream, ostrel_decoder_feed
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

typedef struct ostrel_frame_info {
  uint64_t frame_number;   /* 0 for the first frame found */
  int layer;               /* 1 or 2; 3 for a Layer III frame (counted, not decoded); 0 for the
                              reserved layer code */
  int mode;                /* the header's mode field, 0..3 (OSTREL_MODE_* of encoder.h) */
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

/* Creates a decoder and stores it in *decoder; the caller owns it. half_rate 1 decodes at half
 * the stream's rate (16 samples per 32 subband samples), 0 at the full rate.
 * Returns OSTREL_OK, OSTREL_ERROR_INVALID_ARGUMENT (a null pointer or half_rate not 0 or 1) or
 * OSTREL_ERROR_OUT_OF_MEMORY, with *decoder set to null on error (when decoder is not null). */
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
 * goes, holds only the bytes the next frame needs. */
OSTREL_API int ostrel_decode_frame(ostrel_decoder *decoder, int16_t *pcm, ostrel_frame_info *info);

/* Releases the decoder; null is allowed. */
OSTREL_API void ostrel_decoder_destroy(ostrel_decoder *decoder);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_DECODER_H */
