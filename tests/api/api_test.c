/* The installed C API, compiled as C99 against the installed headers and linked through
 * pkg-config: encodes and decodes in memory and compares every byte and sample with what the
 * ostrel and palvo programs write for the same input.
 *   api_test <ostrel> <palvo> <scratch dir> [<compliance stream>...] */
#include <ostrel/decoder.h>
#include <ostrel/encoder.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* CHECK counts a failure and goes on, so one run can report several mismatches. The file and
   command helpers exit at once instead, since nothing after them could be compared. */
static int failures = 0;
/* Set by main before the tests run. The scratch directory also carries data between tests:
   test_encoding leaves out0.mp2 to out4.mp2 there for the decoding tests. */
static const char *ostrel_path, *palvo_path, *scratch;

/* The do/while wrapper makes the macro a single statement, which decode_in_pieces needs where it
   uses CHECK as an unbraced if and else branch. */
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

/* A growing buffer that owns data; whoever ends up with the struct frees data. Starting from
   {NULL, 0, 0} is required, as append passes data to realloc. */
typedef struct {
  unsigned char *data;
  size_t size, capacity;
} Bytes;

/* Grows to twice the need. The extra byte in the test makes even an empty append allocate
   (capacity 2 from a fresh buffer), and callers use that to get a non-null data pointer. The
   source must not lie inside b, because realloc may move it. */
static void append(Bytes *b, const void *data, size_t n) {
  if (b->size + n + 1 > b->capacity) {
    b->capacity = 2 * (b->size + n + 1);
    b->data = realloc(b->data, b->capacity);
    if (!b->data) abort();
  }
  memcpy(b->data + b->size, data, n);
  b->size += n;
}

static Bytes read_whole(const char *path) {
  Bytes b = {NULL, 0, 0};
  unsigned char chunk[4096];
  size_t n;
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(1);
  }
  /* An empty file still gets a non-null data pointer, so later memcmp calls and pointer arithmetic
     have a valid address. */
  append(&b, "", 0);
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) append(&b, chunk, n);
  fclose(f);
  return b;
}

static void write_whole(const char *path, const void *data, size_t n) {
  FILE *f = fopen(path, "wb");
  /* The fclose result counts too, since buffered bytes may fail to reach the disk only then. */
  if (!f || fwrite(data, 1, n, f) != n || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", path);
    exit(1);
  }
}

static int file_exists(const char *path) {
  FILE *f = fopen(path, "rb");
  if (f) fclose(f);
  return f != NULL;
}

static void run(const char *command) {
  if (system(command) != 0) {
    fprintf(stderr, "failed: %s\n", command);
    exit(1);
  }
}

/* Deterministic test PCM: a tone in each channel under a little noise. */
static int16_t *make_pcm(size_t frames, int channels, unsigned seed) {
  int16_t *pcm = malloc(frames * (size_t)channels * sizeof *pcm + 1);
  unsigned state = seed;
  size_t i;
  for (i = 0; i < frames * (size_t)channels; ++i) {
    /* The step per sample is 7 in the first channel and 12 in the second, so the ramps repeat
       after 200 and 50 samples. The tone spans -12000 to 11880. */
    const long tone =
        (long)((i / (size_t)channels * (7 + i % (size_t)channels * 5)) % 200) * 120 - 12000;
    /* Unsigned arithmetic wraps by definition, so the sequence depends on the seed alone. The top
       ten bits give noise from -512 to 511, and the sum with the tone stays within 16 bits. */
    state = state * 1664525u + 1013904223u;
    pcm[i] = (int16_t)(tone + (long)(state >> 22) - 512);
  }
  return pcm;
}

/* Writes low byte first whatever the byte order of the host: -2 becomes FE FF. */
static void write_raw_pcm(const char *path, const int16_t *pcm, size_t values) {
  unsigned char *le = malloc(2 * values + 1);
  size_t i;
  for (i = 0; i < values; ++i) {
    le[2 * i] = (unsigned char)((uint16_t)pcm[i] & 0xFF);
    le[2 * i + 1] = (unsigned char)((uint16_t)pcm[i] >> 8);
  }
  write_whole(path, le, 2 * values);
  free(le);
}

/* Encodes in calls of the given sizes (cycled), each with exactly ostrel_encode_bound's room. */
static Bytes encode_in_pieces(const ostrel_settings *s, const int16_t *pcm, size_t frames,
                              const size_t *pieces, size_t n_pieces) {
  Bytes out = {NULL, 0, 0};
  ostrel_encoder *e = NULL;
  size_t done = 0, k = 0, got = 0;
  unsigned char *buffer;
  CHECK(ostrel_encoder_create(s, &e) == OSTREL_OK);
  if (!e) return out;
  append(&out, "", 0);
  while (done < frames) {
    /* The index moves on even after a piece of 0, so a zero among the sizes is harmless, but a set
       of zeros alone would loop forever. */
    size_t n = pieces[k++ % n_pieces];
    size_t bound;
    if (n > frames - done) n = frames - done;
    bound = ostrel_encode_bound(e, n);
    /* The spare byte keeps the request above zero; the encoder is still told just the bound. */
    buffer = malloc(bound + 1);
    /* Done counts samples per channel while pcm is interleaved, hence the multiplication. */
    CHECK(ostrel_encode(e, pcm + done * (size_t)s->channels, n, buffer, bound, &got) == OSTREL_OK);
    CHECK(got <= bound);
    append(&out, buffer, got);
    free(buffer);
    done += n;
  }
  /* A count of 0 asks for the room that finish needs after the last encode. */
  buffer = malloc(ostrel_encode_bound(e, 0));
  CHECK(ostrel_encoder_finish(e, buffer, ostrel_encode_bound(e, 0), &got) == OSTREL_OK);
  append(&out, buffer, got);
  free(buffer);
  /* Rounds up, as finish pads a partial frame: 5860 samples in Layer II give 7011 / 1152 = 6
     frames, while 4608 give exactly 4 with no empty frame added. The count is right only after
     finish. */
  CHECK(ostrel_encoder_frames(e) ==
        (frames + (size_t)ostrel_samples_per_frame(e) - 1) / (size_t)ostrel_samples_per_frame(e));
  ostrel_encoder_destroy(e);
  return out;
}

static void test_encoding(void) {
  /* Options and the numeric fields describe the same settings twice, once for the program and once
     for the library, so a change to one needs the same change to the other. Frames counts samples
     per channel, and the values are chosen around frame boundaries: just over, exact and just
     under. */
  struct {
    const char *options;
    int layer, mode, model, channels, rate, kbps, emphasis, copyright, original, crc;
    size_t frames;
  } cases[] = {
      {"", 2, OSTREL_MODE_STEREO, 1, 2, 44100, 192, 0, 0, 0, 0, 5 * 1152 + 100},
      {"-l1 -Mj -B192 -Pa -E", 1, OSTREL_MODE_JOINT_STEREO, 2, 2, 44100, 192, 0, 0, 0, 1,
       9 * 384 + 1},
      {"-Mm -B64 -S48000 -D5 -C", 2, OSTREL_MODE_MONO, 1, 1, 48000, 64, 1, 1, 0, 0, 4 * 1152},
      {"-Md -B256 -S32000 -Pa -Dc -O", 2, OSTREL_MODE_DUAL_CHANNEL, 2, 2, 32000, 256, 3, 0, 1, 0,
       3 * 1152 - 1},
      {"-l1 -Mm -B96 -E", 1, OSTREL_MODE_MONO, 1, 1, 44100, 96, 0, 0, 0, 1, 17 * 384 + 200},
  };
  /* Rows 0 to 3 use their first entry alone; the last row cycles through its four. 1000000 exceeds
     the longest input, so that row encodes it in one call. */
  const size_t pieces[][4] = {{1, 1, 1, 1},
                              {7, 7, 7, 7},
                              {4096, 4096, 4096, 4096},
                              {1000000, 0, 0, 0},
                              {0, 1151, 1153, 384}};
  size_t c, p;
  char path[1024], command[4096];
  for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    ostrel_settings s;
    int16_t *pcm = make_pcm(cases[c].frames, cases[c].channels, 7u + (unsigned)c);
    Bytes expected;
    ostrel_settings_init(&s);
    s.layer = cases[c].layer;
    s.mode = cases[c].mode;
    s.model = cases[c].model;
    s.channels = cases[c].channels;
    s.sample_rate = cases[c].rate;
    s.bitrate_kbps = cases[c].kbps;
    s.emphasis = cases[c].emphasis;
    s.copyright = cases[c].copyright;
    s.original = cases[c].original;
    s.crc = cases[c].crc;
    sprintf(path, "%s/in%u.raw", scratch, (unsigned)c);
    write_raw_pcm(path, pcm, cases[c].frames * (size_t)cases[c].channels);
    sprintf(command, "'%s' '%s' '%s/out%u.mp2' %s >/dev/null 2>&1", ostrel_path, path, scratch,
            (unsigned)c, cases[c].options);
    /* Exits when the program fails, so the file read next was written by this run. */
    run(command);
    sprintf(path, "%s/out%u.mp2", scratch, (unsigned)c);
    expected = read_whole(path);
    for (p = 0; p < sizeof pieces / sizeof pieces[0]; ++p) {
      /* Pieces of 1 sample take long with model 2: two cases are enough for them. */
      Bytes got;
      if (p == 0 && c > 1) continue;
      got = encode_in_pieces(&s, pcm, cases[c].frames, pieces[p], p == 4 ? 4 : 1);
      /* The size test comes first, so memcmp does not read past the shorter buffer. */
      CHECK(got.size == expected.size && memcmp(got.data, expected.data, got.size) == 0);
      if (got.size != expected.size || memcmp(got.data, expected.data, got.size) != 0)
        fprintf(stderr, "  case %u pieces %u: %u bytes, expected %u\n", (unsigned)c, (unsigned)p,
                (unsigned)got.size, (unsigned)expected.size);
      free(got.data);
    }
    free(expected.data);
    free(pcm);
  }
}

static void test_refused_settings(void) {
  /* Field is an index into the fields array below, not a position in ostrel_settings: 7 is crc.
     44301 and 22251 each lie 201 Hz from a rate, one beyond the tolerance, whereas 22050 itself
     passes the rate check and is refused for its bitrate. */
  struct {
    int field, value, code;
  } cases[] = {
      {0, 3, OSTREL_ERROR_INVALID_ARGUMENT}, /* layer */
      {1, 4, OSTREL_ERROR_INVALID_ARGUMENT}, /* mode */
      {2, 3, OSTREL_ERROR_INVALID_ARGUMENT}, /* model */
      {3, 1, OSTREL_ERROR_INVALID_ARGUMENT}, /* one channel for stereo */
      {4, 11025, OSTREL_ERROR_SAMPLE_RATE},
      {4, 44301, OSTREL_ERROR_SAMPLE_RATE},
      {4, 22251, OSTREL_ERROR_SAMPLE_RATE},
      {4, 22050, OSTREL_ERROR_BITRATE},      /* 192 is not a Layer II bitrate at the low rates */
      {5, 100, OSTREL_ERROR_BITRATE},        /* not in the row */
      {5, 32, OSTREL_ERROR_BITRATE},         /* stereo needs twice a row's value */
      {6, 2, OSTREL_ERROR_INVALID_ARGUMENT}, /* emphasis */
      {7, 2, OSTREL_ERROR_INVALID_ARGUMENT}, /* crc */
  };
  size_t c;
  ostrel_encoder *e = (ostrel_encoder *)&c;
  for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    ostrel_settings s;
    int *fields[8];
    /* Starting again from the defaults leaves one changed field per case, so the code returned can
       be put down to that field. */
    ostrel_settings_init(&s);
    fields[0] = &s.layer, fields[1] = &s.mode, fields[2] = &s.model, fields[3] = &s.channels;
    fields[4] = &s.sample_rate, fields[5] = &s.bitrate_kbps, fields[6] = &s.emphasis;
    fields[7] = &s.crc;
    *fields[cases[c].field] = cases[c].value;
    /* A non-null placeholder, not to be dereferenced: it shows that the failing call stored null
       itself. It is set again in each round because the round before left null behind. */
    e = (ostrel_encoder *)&c;
    CHECK(ostrel_encoder_create(&s, &e) == cases[c].code);
    CHECK(e == NULL);
  }
  {
    /* Single channel at 384 kbit/s: the layer has the rate, the mode does not allow it. */
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.mode = OSTREL_MODE_MONO;
    s.channels = 1;
    s.bitrate_kbps = 384;
    CHECK(ostrel_encoder_create(&s, &e) == OSTREL_ERROR_BITRATE);
    CHECK(ostrel_encoder_create(NULL, &e) == OSTREL_ERROR_INVALID_ARGUMENT);
    /* The settings are still the mono ones refused above, so this also expects the null pointer to
       be reported ahead of the bitrate. */
    CHECK(ostrel_encoder_create(&s, NULL) == OSTREL_ERROR_INVALID_ARGUMENT);
  }
  {
    ostrel_decoder *d = (ostrel_decoder *)&c;
    CHECK(ostrel_decoder_create(2, &d) == OSTREL_ERROR_INVALID_ARGUMENT);
    CHECK(d == NULL);
  }
  {
    char version[32];
    /* Built from the header's macros and compared with the linked library, so headers and library
       of different versions are noticed. */
    snprintf(version, sizeof version, "%d.%d.%d", OSTREL_VERSION_MAJOR, OSTREL_VERSION_MINOR,
             OSTREL_VERSION_PATCH);
    CHECK(strcmp(ostrel_version_string(), version) == 0);
  }
  CHECK(ostrel_error_string(OSTREL_ERROR_BITRATE) != NULL);
  /* A number that is no known code must still yield a string. */
  CHECK(ostrel_error_string(12345) != NULL);
}

/* A call without room changes nothing; calls after finish are refused. */
static void test_small_buffer_and_finish(void) {
  ostrel_settings s;
  ostrel_encoder *e = NULL, *reference = NULL;
  int16_t *pcm = make_pcm(2 * 1152, 2, 3);
  unsigned char buffer[8192], expected[8192];
  /* 99 is a value the refused call has to overwrite with 0. */
  size_t got = 99, expected_size = 0, needed;
  ostrel_settings_init(&s);
  CHECK(ostrel_encoder_create(&s, &e) == OSTREL_OK);
  CHECK(ostrel_encoder_create(&s, &reference) == OSTREL_OK);
  /* The reference encoder gets ample room and the same PCM. Its output is what the other encoder
     must produce after its refused call, which shows that the refusal consumed nothing. */
  CHECK(ostrel_encode(reference, pcm, 2 * 1152, expected, sizeof expected, &expected_size) ==
        OSTREL_OK);
  needed = expected_size;
  /* 144 * 192000 / 44100 is 626.9 bytes per frame, so a frame takes 626 or 627 bytes, and the
     first two both take 627. */
  CHECK(needed == 627 * 2);
  CHECK(ostrel_encode(e, pcm, 2 * 1152, buffer, needed - 1, &got) == OSTREL_ERROR_BUFFER_TOO_SMALL);
  CHECK(got == 0);
  CHECK(ostrel_encoder_frames(e) == 0);
  CHECK(ostrel_encode(e, pcm, 2 * 1152, buffer, needed, &got) == OSTREL_OK);
  CHECK(got == needed && memcmp(buffer, expected, got) == 0);
  CHECK(ostrel_encoder_last_frame_bits(e) == 8 * 627);
  /* A single sample fills no frame, so no room is needed. It is kept, which makes finish write one
     more frame. */
  CHECK(ostrel_encode(e, pcm, 1, buffer, 0, &got) == OSTREL_OK && got == 0);
  /* The padded frame takes 627 bytes and the closing zero byte one more. The refused finish must
     not end the stream, or the next call with 628 would fail. */
  CHECK(ostrel_encoder_finish(e, buffer, 627, &got) == OSTREL_ERROR_BUFFER_TOO_SMALL);
  CHECK(ostrel_encoder_finish(e, buffer, 628, &got) == OSTREL_OK && got == 628);
  CHECK(ostrel_encode(e, pcm, 1, buffer, sizeof buffer, &got) == OSTREL_ERROR_FINISHED);
  CHECK(ostrel_encoder_finish(e, buffer, sizeof buffer, &got) == OSTREL_ERROR_FINISHED);
  /* The encoder is finished by now, yet the null pcm is expected to be reported first. */
  CHECK(ostrel_encode(e, NULL, 1, buffer, sizeof buffer, &got) == OSTREL_ERROR_INVALID_ARGUMENT);
  CHECK(ostrel_encode(NULL, pcm, 1, buffer, sizeof buffer, &got) == OSTREL_ERROR_INVALID_ARGUMENT);
  ostrel_encoder_destroy(e);
  ostrel_encoder_destroy(reference);
  ostrel_encoder_destroy(NULL);
  free(pcm);
  {
    ostrel_decoder *d = NULL;
    int16_t samples[OSTREL_MAX_FRAME_SAMPLES];
    ostrel_frame_info info;
    CHECK(ostrel_decoder_create(0, &d) == OSTREL_OK);
    CHECK(ostrel_decode_frame(d, samples, &info) == OSTREL_NEED_INPUT);
    CHECK(ostrel_decoder_feed(d, NULL, 1) == OSTREL_ERROR_INVALID_ARGUMENT);
    CHECK(ostrel_decoder_finish(d) == OSTREL_OK);
    CHECK(ostrel_decoder_feed(d, "x", 1) == OSTREL_ERROR_FINISHED);
    CHECK(ostrel_decoder_finish(d) == OSTREL_ERROR_FINISHED);
    CHECK(ostrel_decode_frame(d, samples, &info) == OSTREL_END);
    /* Asked twice, because the end must be a lasting state and not a one-time answer. */
    CHECK(ostrel_decode_frame(d, samples, &info) == OSTREL_END);
    CHECK(ostrel_decode_frame(d, NULL, &info) == OSTREL_ERROR_INVALID_ARGUMENT);
    ostrel_decoder_destroy(d);
    ostrel_decoder_destroy(NULL);
  }
}

/* Decodes `stream` fed in pieces of `piece` bytes (0: all at once) into little-endian PCM; the
 * frames and the bytes skipped go to *frames and *skipped. */
static Bytes decode_in_pieces(const Bytes *stream, size_t piece, int half_rate, uint64_t *frames,
                              uint64_t *skipped) {
  Bytes pcm = {NULL, 0, 0};
  ostrel_decoder *d = NULL;
  int16_t samples[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  size_t fed = 0;
  int code;
  append(&pcm, "", 0);
  *frames = 0;
  CHECK(ostrel_decoder_create(half_rate, &d) == OSTREL_OK);
  /* Input is handed over only when the decoder asks for it, so frames are drawn as early as each
     piece size permits. */
  for (;;) {
    code = ostrel_decode_frame(d, samples, &info);
    if (code == OSTREL_NEED_INPUT) {
      size_t n = piece == 0 ? stream->size - fed : piece;
      if (n > stream->size - fed) n = stream->size - fed;
      /* Nothing left to feed means the end of the stream. An empty stream comes here on the first
         round without a feed. */
      if (n == 0)
        CHECK(ostrel_decoder_finish(d) == OSTREL_OK);
      else
        CHECK(ostrel_decoder_feed(d, stream->data + fed, n) == OSTREL_OK);
      fed += n;
      continue;
    }
    if (code != OSTREL_OK) break;
    {
      size_t i, values = (size_t)info.samples_per_channel * (size_t)info.channels;
      /* Frame numbers start at 0, so the number equals the count of frames taken before this one. */
      CHECK(info.frame_number == *frames);
      CHECK(values <= OSTREL_MAX_FRAME_SAMPLES);
      for (i = 0; i < values; ++i) {
        unsigned char le[2];
        le[0] = (unsigned char)((uint16_t)samples[i] & 0xFF);
        le[1] = (unsigned char)((uint16_t)samples[i] >> 8);
        append(&pcm, le, 2);
      }
      ++*frames;
    }
  }
  /* An error code also leaves the loop; only a regular end passes. */
  CHECK(code == OSTREL_END);
  *skipped = ostrel_decoder_bytes_skipped(d);
  /* The skipped count has to be read before this, as it comes from the decoder. */
  ostrel_decoder_destroy(d);
  return pcm;
}

/* Takes palvo's output and its skipped-byte count as the reference, at full and half rate, and
   expects the same from the library for every piece size. One-byte pieces split the stream at each
   possible place. */
static void check_decoding(const char *stream_path) {
  const size_t pieces[] = {1, 7, 4096, 0};
  Bytes stream = read_whole(stream_path);
  int half;
  size_t p;
  char command[4096], out_path[1024];
  for (half = 0; half <= 1; ++half) {
    Bytes expected = {NULL, 0, 0}, console;
    char console_path[1024];
    const char *line;
    int status;
    unsigned long long palvo_skipped = 0;
    sprintf(out_path, "%s/decoded.raw", scratch);
    sprintf(console_path, "%s/console.txt", scratch);
    /* The same name serves for each stream and rate, so output left from an earlier round would
       otherwise pass for this one's. */
    remove(out_path);
    /* Gives -RH for half rate and a bare -R otherwise. Stdout goes to a file because the skipped
       count is read from it. */
    sprintf(command, "'%s' '%s' '%s' -R%s >'%s' 2>/dev/null", palvo_path, stream_path, out_path,
            half ? "H" : "", console_path);
    /* Status 1 and no output: the stream holds no Layer I or II frame. */
    status = system(command);
    /* A failing status is accepted only when no output was written; the library must then give no
       samples either. */
    CHECK(status == 0 || !file_exists(out_path));
    if (status == 0)
      expected = read_whole(out_path);
    else
      append(&expected, "", 0);
    console = read_whole(console_path);
    /* Copies the literal's terminating zero, which strstr and sscanf need. */
    append(&console, "", 1);
    line = strstr((const char *)console.data, "  ");
    /* Goes from one indented line to the next until one starts with a number. The leading space in
       the format skips the line break and indentation. Without such a line the count stays 0. */
    while (line && sscanf(line, " %llu bytes skipped", &palvo_skipped) != 1)
      line = strstr(line + 1, "\n  ");
    free(console.data);
    for (p = 0; p < sizeof pieces / sizeof pieces[0]; ++p) {
      uint64_t frames, skipped;
      Bytes got = decode_in_pieces(&stream, pieces[p], half, &frames, &skipped);
      CHECK(skipped == palvo_skipped);
      CHECK(got.size == expected.size && memcmp(got.data, expected.data, got.size) == 0);
      if (got.size != expected.size || memcmp(got.data, expected.data, got.size) != 0)
        fprintf(stderr, "  %s half %d pieces %u: %u bytes, expected %u\n", stream_path, half,
                (unsigned)pieces[p], (unsigned)got.size, (unsigned)expected.size);
      free(got.data);
    }
    free(expected.data);
  }
  free(stream.data);
}

/* ID3 tags around a stream are not part of it, for the library as for palvo. */
static void test_tagged_streams(void) {
  /* Two ID3v2 tags (the second with a footer), a stream, an ID3v1 tag; then a stream whose last
   * 128 bytes are no tag, and a tag whose size runs past the end. */
  static const unsigned char v2[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0x10};
  /* Its size field says 5, which leaves out the ten footer bytes, so 15 bytes of body follow it
     below. */
  static const unsigned char v2_footer[10] = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5};
  unsigned char v1[128];
  char path[1024], body[300];
  int i;
  Bytes stream, tagged = {NULL, 0, 0};
  sprintf(path, "%s/out1.mp2", scratch);
  stream = read_whole(path);
  memset(body, 'x', sizeof body);
  memset(v1, ' ', sizeof v1);
  memcpy(v1, "TAG", 3);
  append(&tagged, v2, 10);
  /* ID3v2 sizes hold seven bits per byte: 1 * 128 + 0x10 is 144, or 0x90. */
  append(&tagged, body, 0x90);
  append(&tagged, v2_footer, 10);
  append(&tagged, body, 5 + 10);
  append(&tagged, stream.data, stream.size);
  append(&tagged, v1, 128);
  for (i = 0; i < 3; ++i) {
    sprintf(path, "%s/tagged%d.mp2", scratch, i);
    /* The edits add up: the third file keeps the broken TAG as well. 0x7F in the top size byte
       adds 127 * 2097152, far more than the file holds. */
    if (i == 1) memcpy(tagged.data + tagged.size - 128, "TAF", 3);
    if (i == 2) tagged.data[6] = 0x7F;
    write_whole(path, tagged.data, tagged.size);
    check_decoding(path);
  }
  free(stream.data);
  free(tagged.data);
}

static void test_decoding(int argc, char **argv) {
  char path[1024];
  int i;
  /* The encodes above, and streams without a single frame. */
  for (i = 0; i < 5; ++i) {
    /* The loop's limit has to match the number of cases in test_encoding, which names these files. */
    sprintf(path, "%s/out%d.mp2", scratch, i);
    check_decoding(path);
  }
  sprintf(path, "%s/empty.mp2", scratch);
  write_whole(path, "", 0);
  check_decoding(path);
  sprintf(path, "%s/junk.mp2", scratch);
  /* FF 0F does not carry the twelve set bits that open a frame header, and the last FF could begin
     one but the stream ends there. */
  write_whole(path, "\x01\x02\xFF\x0F\xFF", 5);
  check_decoding(path);
  test_tagged_streams();
  for (i = 0; i < argc; ++i) check_decoding(argv[i]);
}

int main(int argc, char **argv) {
  /* Status 2 keeps wrong usage apart from failed checks, which give 1. */
  if (argc < 4) {
    fprintf(stderr, "usage: api_test <ostrel> <palvo> <scratch dir> [<stream>...]\n");
    return 2;
  }
  ostrel_path = argv[1];
  palvo_path = argv[2];
  scratch = argv[3];
  /* Has to come before test_decoding, which reads the streams written here. */
  test_encoding();
  test_refused_settings();
  test_small_buffer_and_finish();
  /* Passes on just the compliance streams, so the count may be 0. */
  test_decoding(argc - 4, argv + 4);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
