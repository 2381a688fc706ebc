/* libostrel WAVE files: the header walk the ostrel program reads PCM with, the signatures of
 * inputs that are neither WAVE nor raw PCM, and the 44-byte header the palvo program writes.
 * Added in 1.2.
 *
 * The library still reads no file: the walk asks the caller, through a function, for the bytes
 * at each offset it needs, so that a file, a pipe (read forward: the offsets never decrease) or
 * a buffer in memory are walked alike, and a chunk far into a file costs no buffer of that
 * size. */
#ifndef OSTREL_WAVE_H
#define OSTREL_WAVE_H

#include "ostrel/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ostrel_wave_info.status: what the walk found. */
#define OSTREL_WAVE_PCM 0 /* a usable WAVE file: every field set */
#define OSTREL_WAVE_NOT_WAVE                                        \
  1 /* does not begin "RIFF", "RF64" or "BW64": headerless samples, \
       unless ostrel_non_pcm_kind names it */
/* The file begins as WAVE but is refused ("unsupported WAVE format..." in the program): */
#define OSTREL_WAVE_NO_WAVE_ID 2 /* shorter than 12 bytes, or no "WAVE" at byte 8 */
#define OSTREL_WAVE_NO_FORMAT 3  /* no complete "fmt " chunk before "data" */
#define OSTREL_WAVE_NOT_PCM                                                                   \
  4                               /* format_tag neither PCM (1) nor extensible PCM (0xFFFE of \
                                     at least 40 bytes with the PCM sub-format) */
#define OSTREL_WAVE_SAMPLE_BITS 5 /* bits_per_sample is not 16 */
#define OSTREL_WAVE_CHANNELS 6    /* channels is not 1 or 2 */
#define OSTREL_WAVE_NO_DATA 7     /* a usable "fmt " but no "data" chunk after it */

/* What the walk found. The status says why a file is refused and the fields the values found
 * (those of the last "fmt " chunk before "data"), so that a message can name them. Later 1.x
 * releases only append fields and statuses. */
typedef struct ostrel_wave_info {
  int status;           /* OSTREL_WAVE_* */
  int format_tag;       /* 0 when no "fmt " chunk was read */
  int channels;         /* 0 when no "fmt " chunk was read */
  int bits_per_sample;  /* 0 when no "fmt " chunk was read */
  uint32_t sample_rate; /* Hz, as the file states it (not checked against the encoder's) */
  uint64_t data_offset; /* file offset of the first sample byte */
  uint64_t data_size;   /* bytes of "data", from "ds64" for RF64 and BW64 where it says */
} ostrel_wave_info;

/* The caller's bytes: `length` (1..48) bytes at file `offset`, or null when the file holds
 * fewer there (its end, or a failed read the caller deals with). They need to stay valid only
 * until the next call. Each call's offset is at or after the one before. The function returns
 * (it must not throw or jump out of the walk); a caller that meets an error returns null and
 * deals with the error once ostrel_wave_read returns. */
typedef const unsigned char *(*ostrel_wave_bytes_fn)(void *context, uint64_t offset, size_t length);

/* Walks a file as the ostrel program does: recognises WAVE (RIFF, or RF64 and BW64, whose RIFF
 * and data sizes of 0xFFFFFFFF are taken from their "ds64" chunk) and walks its chunks to the
 * "fmt " and "data" chunks (after a chunk of odd size, at the pad byte's far side when only
 * there a chunk identifier stands). Fills *info (`size` bytes; ostrel_wave_read passes the size
 * of the struct this header declares). Returns OSTREL_OK, or OSTREL_ERROR_INVALID_ARGUMENT for
 * a null function or info or a size below that of the 1.2 struct. */
OSTREL_API int ostrel_wave_read_sized(ostrel_wave_bytes_fn bytes, void *context,
                                      ostrel_wave_info *info, size_t size);
#define ostrel_wave_read(bytes, context, info) \
  ostrel_wave_read_sized((bytes), (context), (info), sizeof(ostrel_wave_info))

/* Why the ostrel program refuses a WAVE file whose walk gave *info (a status other than
 * OSTREL_WAVE_PCM and OSTREL_WAVE_NOT_WAVE): one line of English without a newline naming what
 * the file holds and what ostrel reads, e.g. "24-bit samples: ostrel reads 16-bit PCM",
 * "6 channels: at most 2", "32-bit float samples (format tag 3): ostrel reads 16-bit PCM"
 * (several faults joined by "; "). Written into why as ostrel_check_settings writes its line:
 * cut to why_size - 1 bytes and always terminated, 128 bytes holding every line of this
 * release; empty for the other statuses and a null info. A null why or a why_size of 0 is
 * ignored. Added in 1.2. */
OSTREL_API void ostrel_wave_refusal(const ostrel_wave_info *info, char *why, size_t why_size);

/* What an input that is not WAVE is when its first bytes show it is not raw PCM either: "an
 * MPEG audio stream" (ostrel_probe_frames confirms a frame), "an ID3-tagged file", "a FLAC
 * file", "an Ogg file", "an AIFF file", "a CAF file" or "an MP4 file"; null for anything else.
 * data holds the input's first `size` bytes: OSTREL_PROBE_BYTES of <ostrel/decoder.h>, or the
 * whole input (complete not 0) when it is shorter. The string is static. */
OSTREL_API const char *ostrel_non_pcm_kind(const void *data, size_t size, int complete);

#define OSTREL_WAVE_HEADER_BYTES 44

/* Writes the 44-byte header of a 16-bit PCM WAVE file into out, as the palvo program writes
 * it: one channel for channels 1, two for any other value, sample_rate Hz, and data_bytes of
 * samples (its sizes held at 0xFFFFFFFF when they do not fit, the open-ended sizes of a file
 * whose length is not known yet). A null out is ignored. */
OSTREL_API void ostrel_wave_header(unsigned char *out, int channels, uint32_t sample_rate,
                                   uint64_t data_bytes);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_WAVE_H */
