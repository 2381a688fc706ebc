/* libostrel: MPEG-1 audio Layer I/II encoding and decoding in memory.
 *
 * Return codes, version and the header's field values shared by <ostrel/encoder.h> and
 * <ostrel/decoder.h>.
 *
 * Every function returns one of the codes below (or a value documented with it). The library
 * never prints, never ends the process, never reads or writes a file and keeps no global
 * mutable state: any number of encoders and decoders may exist at once, each used by one thread
 * at a time; different ones may be used in different threads at the same time. */
#ifndef OSTREL_COMMON_H
#define OSTREL_COMMON_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define OSTREL_API __attribute__((visibility("default")))
#else
#define OSTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, defined here only: the build and the packages read it from these
 * lines. */
#define OSTREL_VERSION_MAJOR 1
#define OSTREL_VERSION_MINOR 4
#define OSTREL_VERSION_PATCH 0
/* The version as one number, 0xMMmmpp: major, minor and patch one byte each. */
#define OSTREL_VERSION_NUMBER \
  ((OSTREL_VERSION_MAJOR << 16) | (OSTREL_VERSION_MINOR << 8) | OSTREL_VERSION_PATCH)

/* The header's mode field: ostrel_settings.mode and ostrel_frame_info.mode. */
#define OSTREL_MODE_STEREO 0
#define OSTREL_MODE_JOINT_STEREO 1
#define OSTREL_MODE_DUAL_CHANNEL 2
#define OSTREL_MODE_MONO 3

/* The header's emphasis field (2 is reserved). */
#define OSTREL_EMPHASIS_NONE 0
#define OSTREL_EMPHASIS_50_15 1
#define OSTREL_EMPHASIS_CCITT_J17 3

/* DAB: the character sets of a Dynamic Label, and its most bytes. */
#define OSTREL_CHARSET_EBU_LATIN 0
#define OSTREL_CHARSET_UTF8 15
#define OSTREL_MAX_LABEL_BYTES 128

/* The most worker threads the threads setting of an encoder or decoder asks for. */
#define OSTREL_MAX_THREADS 64

#define OSTREL_OK 0
#define OSTREL_NEED_INPUT 1 /* decoder: feed more bytes or call ostrel_decoder_finish */
#define OSTREL_END 2        /* decoder: input finished and every frame returned */
#define OSTREL_ERROR_INVALID_ARGUMENT (-1) /* null pointer, value out of range, bad combination */
#define OSTREL_ERROR_SAMPLE_RATE (-2)      /* a rate the encoder does not accept */
#define OSTREL_ERROR_BITRATE (-3) /* not a bitrate of the layer, or not allowed with the mode */
#define OSTREL_ERROR_BUFFER_TOO_SMALL (-4) /* nothing consumed, nothing written */
#define OSTREL_ERROR_FINISHED (-5)         /* more input after finish */
#define OSTREL_ERROR_OUT_OF_MEMORY (-6)
/* A system resource other than memory could not be had: a worker thread (threads > 1) that
 * the system refused to start. Nothing is created; trying again later, or with fewer threads,
 * may succeed. */
#define OSTREL_ERROR_RESOURCE (-7)

/* One line of English for any code (unknown codes included), without a newline. The string is
 * static: never free it. Never null. */
OSTREL_API const char *ostrel_error_string(int code);

/* The running library's version, "MAJOR.MINOR.PATCH" of the macros above; static, never
 * null. */
OSTREL_API const char *ostrel_version_string(void);

/* The running library's version as OSTREL_VERSION_NUMBER gives it, which may be newer than the
 * headers a program was built with. */
OSTREL_API uint32_t ostrel_version(void);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_COMMON_H */
