/* A client of the library as built against a given release's headers: abi_test.sh builds it
 * against the 1.0 headers kept beside it and against today's, runs both on today's library and
 * compares what they print. Every struct it hands the library sits between guard bytes, which
 * must come back untouched.
 *   abi_client */
#include <ostrel/decoder.h>
#include <ostrel/encoder.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Main and decode fill the whole guarded struct with this value before the library sees it, so a
   write past the struct as this build's headers declare it shows up as a changed byte in after. */
#define GUARD 0x5A

/* Counted by check, which reports on stderr. Stdout then holds just the results to compare, and
   main turns a non-zero count into exit status 1. */
static int failures = 0;

static void check(int ok, const char *what, int c) {
  if (!ok) {
    fprintf(stderr, "case %d: %s\n", c, what);
    ++failures;
  }
}

static int guard_intact(const unsigned char *guard, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i)
    if (guard[i] != GUARD) return 0;
  return 1;
}

/* FNV-1a over 32 bits. The mask gives the same value where unsigned long has 64 bits, and passing
   h back in continues a hash over several blocks. */
static unsigned long fnv(unsigned long h, const void *data, size_t n) {
  const unsigned char *p = data;
  size_t i;
  for (i = 0; i < n; ++i) h = ((h ^ p[i]) * 16777619ul) & 0xFFFFFFFFul;
  return h;
}

/* An unsigned char array needs no alignment, so after begins directly behind s and catches even a
   one-byte overrun. */
typedef struct {
  unsigned char before[16];
  ostrel_settings s;
  unsigned char after[16];
} GuardedSettings;

typedef struct {
  unsigned char before[16];
  ostrel_frame_info info;
  unsigned char after[16];
} GuardedInfo;

/* Frames counts samples per channel here. The PCM has room for two channels, and with mono
   settings the encoder reads just the first half. The caller frees the returned stream. */
static unsigned char *encode(int c, const ostrel_settings *s, size_t frames, size_t *size) {
  ostrel_encoder *e = NULL;
  int16_t *pcm = malloc(2 * frames * sizeof *pcm + 1);
  size_t i, bound, n = 0, last = 0;
  unsigned char *out;
  /* Stays within -15000 to 14999: for case 0 the values start -15000, -14903, -14806. */
  for (i = 0; i < 2 * frames; ++i) pcm[i] = (int16_t)((long)((i * 97 + (size_t)c) % 30000) - 15000);
  check(ostrel_encoder_create(s, &e) == OSTREL_OK, "create", c);
  if (!e) exit(1);
  bound = ostrel_encode_bound(e, frames);
  out = malloc(bound);
  check(ostrel_encode(e, pcm, frames, out, bound, &n) == OSTREL_OK, "encode", c);
  check(ostrel_encoder_finish(e, out + n, bound - n, &last) == OSTREL_OK, "finish", c);
  printf("case %d: %lu frames, last %lu bits, %lu bytes, stream %08lx\n", c,
         (unsigned long)ostrel_encoder_frames(e), (unsigned long)ostrel_encoder_last_frame_bits(e),
         (unsigned long)(n + last), fnv(2166136261ul, out, n + last));
  ostrel_encoder_destroy(e);
  free(pcm);
  *size = n + last;
  return out;
}

static void decode(int c, const unsigned char *stream, size_t size, int half_rate) {
  ostrel_decoder *d = NULL;
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  GuardedInfo g;
  unsigned long h = 2166136261ul, frames = 0, values = 0;
  /* This also gives padding among the hashed info bytes a fixed starting value in place of
     leftover stack contents, which could differ between runs. */
  memset(&g, GUARD, sizeof g);
  check(ostrel_decoder_create(half_rate, &d) == OSTREL_OK, "decoder", c);
  if (!d) exit(1);
  check(ostrel_decoder_feed(d, stream, size) == OSTREL_OK, "feed", c);
  check(ostrel_decoder_finish(d) == OSTREL_OK, "finish", c);
  /* The complete stream is fed and finished beforehand, so the first code other than OSTREL_OK
     ends the loop. */
  while (ostrel_decode_frame(d, pcm, &g.info) == OSTREL_OK) {
    const ostrel_frame_info *i = &g.info;
    size_t n = (size_t)i->samples_per_channel * (size_t)i->channels;
    h = fnv(h, pcm, n * sizeof *pcm);
    /* The 1.0 fields: later releases append fields that a 1.0 struct lacks. */
    h = fnv(h, i, offsetof(ostrel_frame_info, original) + sizeof i->original);
    values += n;
    ++frames;
  }
  check(guard_intact(g.before, sizeof g.before) && guard_intact(g.after, sizeof g.after),
        "frame info guards", c);
  printf(
      "case %d, half rate %d: %lu frames, %lu values, pcm and info %08lx, last: layer %d mode "
      "%d %d kbit/s %d Hz crc %d/%d emphasis %d copyright %d original %d\n",
      c, half_rate, frames, values, h, g.info.layer, g.info.mode, g.info.bitrate_kbps,
      g.info.sample_rate, g.info.crc_protected, g.info.crc_failed, g.info.emphasis,
      g.info.copyright, g.info.original);
  ostrel_decoder_destroy(d);
}

int main(void) {
  struct {
    int layer, mode, model, rate, kbps, emphasis, copyright, original, crc;
  } cases[] = {
      {2, OSTREL_MODE_STEREO, 1, 44100, 192, OSTREL_EMPHASIS_NONE, 0, 0, 0},
      {1, OSTREL_MODE_JOINT_STEREO, 2, 48000, 384, OSTREL_EMPHASIS_50_15, 1, 0, 1},
      {2, OSTREL_MODE_MONO, 1, 32000, 96, OSTREL_EMPHASIS_CCITT_J17, 0, 1, 1},
  };
  int c;
  printf("library %s\n", ostrel_version_string());
  for (c = 0; c < (int)(sizeof cases / sizeof cases[0]); ++c) {
    GuardedSettings g;
    unsigned char *stream;
    size_t size;
    memset(&g, GUARD, sizeof g);
    ostrel_settings_init(&g.s);
    /* Layer, bitrate and crc lie at the start, middle and end of the settings, so a shifted layout
       would show here. */
    check(g.s.layer == 2 && g.s.bitrate_kbps == 192 && g.s.crc == 0, "defaults", c);
    g.s.layer = cases[c].layer;
    g.s.mode = cases[c].mode;
    g.s.channels = cases[c].mode == OSTREL_MODE_MONO ? 1 : 2;
    g.s.model = cases[c].model;
    g.s.sample_rate = cases[c].rate;
    g.s.bitrate_kbps = cases[c].kbps;
    g.s.emphasis = cases[c].emphasis;
    g.s.copyright = cases[c].copyright;
    g.s.original = cases[c].original;
    g.s.crc = cases[c].crc;
    stream = encode(c, &g.s, 5 * 1152 + 77, &size);
    /* Checked after both ostrel_settings_init and ostrel_encoder_create have had the struct. */
    check(guard_intact(g.before, sizeof g.before) && guard_intact(g.after, sizeof g.after),
          "settings guards", c);
    decode(c, stream, size, 0);
    decode(c, stream, size, 1);
    free(stream);
  }
  return failures ? 1 : 0;
}
