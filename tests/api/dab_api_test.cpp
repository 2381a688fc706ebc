// DAB through the C API and the engines: settings, labels and raw X-PAD in, whole frames out,
// and the decoder's ScF-CRC results and labels; threads change nothing. The cores' own tests
// (tests/dab) cover the tail's contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engines/parallel_decoder.h"
#include "engines/parallel_encoder.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

// One row fixes an encoder setup and the label sent through it. The tests derive the rest from
// these fields: the channel count from mode, the frame length from kbps and rate, and the raw
// X-PAD form from pad.
struct Case {
  const char* name;
  int rate, mode, kbps, pad, label_bytes, charset;
};

// The label lengths sit on the edges of DAB's 16-byte label segments: 16 fills one, 17 starts a
// second, 128 fills eight. Rows are also picked by index further down: ChunkSeamsGiveOneRun relies
// on CASES[1] having 576-byte frames and a pad longer than 4, and RefusalsSayWhy needs CASES[0] to
// have X-PAD, so keep those two in place.
const Case CASES[] = {
    {"Stereo128", 48000, OSTREL_MODE_STEREO, 128, 4, 17, OSTREL_CHARSET_UTF8},
    {"Joint192", 48000, OSTREL_MODE_JOINT_STEREO, 192, 58, 128, OSTREL_CHARSET_UTF8},
    {"Mono64", 48000, OSTREL_MODE_MONO, 64, 16, 1, OSTREL_CHARSET_EBU_LATIN},
    {"Mono32", 48000, OSTREL_MODE_MONO, 32, 4, 16, OSTREL_CHARSET_UTF8},
    {"Mono48", 48000, OSTREL_MODE_MONO, 48, 8, 128, OSTREL_CHARSET_EBU_LATIN},
    {"Stereo64", 48000, OSTREL_MODE_STEREO, 64, 6, 16, OSTREL_CHARSET_UTF8},
    {"Joint96", 48000, OSTREL_MODE_JOINT_STEREO, 96, 24, 17, OSTREL_CHARSET_UTF8},
    {"Lsf24Mono64", 24000, OSTREL_MODE_MONO, 64, 4, 1, OSTREL_CHARSET_UTF8},
    {"Lsf24Stereo112", 24000, OSTREL_MODE_STEREO, 112, 196, 128, OSTREL_CHARSET_UTF8},
};

constexpr int PHASE_FRAMES = 60;  // a 128-byte label in short X-PAD takes about 45
// Must lie within the 180 frames of a run. At 100 it falls between the second label (frame 60) and
// the removal (frame 120), so the raw X-PAD goes in while a label is active.
constexpr int RAW_FRAME = 100;

ostrel_settings settings_of(const Case& c, int threads) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.sample_rate = c.rate;
  s.mode = c.mode;
  s.channels = c.mode == OSTREL_MODE_MONO ? 1 : 2;
  s.bitrate_kbps = c.kbps;
  // A nonzero pad_bytes is refused without this flag, as RefusalsSayWhy checks.
  s.dab = 1;
  s.pad_bytes = c.pad;
  s.threads = threads;
  return s;
}

// `n` bytes of text; with a multi-byte character in UTF-8 (cut on its boundary), a byte above
// 0x7F in EBU Latin.
std::string label_of(int n, int charset, char first) {
  // With n = 1 the loop never runs and the label is the first character alone. That character
  // differs between the two labels of a run, so they are told apart even at one byte.
  std::string s(1, first);
  const std::string special = charset == OSTREL_CHARSET_UTF8 ? "\xC3\xA9" : "\x82";
  while (static_cast<int>(s.size()) < n) {
    // The special character goes in wherever the size so far is 3 modulo 7. For 17 bytes of UTF-8
    // that is at offsets 3 and 10, and the letters around it follow the offset, so a lost or moved
    // segment changes the text.
    const std::string next = s.size() % 7 == 3 ? special : std::string(1, 'a' + s.size() % 26);
    // Keeps the length at exactly n without splitting a character: for n = 11 the two-byte one
    // falls due at size 10 and would give 12 bytes, so a 'z' fills the last place.
    if (static_cast<int>(s.size() + next.size()) > n) {
      s += 'z';
      continue;
    }
    s += next;
  }
  return s;
}

// The noise is seeded from the frame number alone, so a frame has the same samples whoever asks
// for it and in whatever order. Both the API run and the chunked engine run depend on this for
// their byte comparison.
std::vector<int16_t> frame_pcm(int frame, int channels) {
  std::vector<int16_t> v(static_cast<std::size_t>(1152 * channels));
  uint32_t state = 77u + static_cast<uint32_t>(frame);
  for (std::size_t i = 0; i < v.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The ramp spans -9000 to 8994 and the noise adds 0 to 1023, so the sum stays between -9000
    // and 10017 and the cast to 16 bits loses nothing.
    v[i] = static_cast<int16_t>(static_cast<int>((i * 37) % 3000) * 6 - 9000 +
                                static_cast<int>(state >> 22));
  }
  return v;
}

// One subfield of 4 bytes of application 12: short X-PAD takes the CI and 3 bytes, variable the
// CI, the end marker and 4.
const unsigned char RAW_SHORT[4] = {0x0C, 0x11, 0x22, 0x33};
const unsigned char RAW_VARIABLE[6] = {0x0C, 0x00, 0x11, 0x22, 0x33, 0x44};

// A label, another after PHASE_FRAMES frames, the remove command after 2 * PHASE_FRAMES, one
// raw X-PAD at RAW_FRAME; the frames go one ostrel_encode each.
std::vector<unsigned char> encode(const Case& c, int threads) {
  // The result is empty when the encoder can't be created, which the callers' size checks then
  // report.
  const ostrel_settings s = settings_of(c, threads);
  ostrel_encoder* e = nullptr;
  EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
  if (!e) return {};
  std::vector<unsigned char> out;
  for (int f = 0; f < 3 * PHASE_FRAMES; ++f) {
    // A label is set before the frame that is to start carrying it. The second one comes 60 frames
    // later, which leaves the first time to go out whole; a shorter gap would lose it from the
    // decoded list.
    if (f == 0 || f == PHASE_FRAMES) {
      const std::string label = label_of(c.label_bytes, c.charset, f == 0 ? 'A' : 'B');
      EXPECT_EQ(ostrel_encoder_set_label(e, label.data(), label.size(), c.charset), OSTREL_OK);
    }
    if (f == 2 * PHASE_FRAMES) {
      EXPECT_EQ(ostrel_encoder_remove_label(e), OSTREL_OK);
    }
    if (f == RAW_FRAME) {
      EXPECT_EQ(c.pad == 4
                    ? ostrel_encoder_set_raw_xpad(e, RAW_SHORT, 4, OSTREL_XPAD_SHORT, 1)
                    : ostrel_encoder_set_raw_xpad(e, RAW_VARIABLE, 6, OSTREL_XPAD_VARIABLE, 1),
                OSTREL_OK);
    }
    const std::vector<int16_t> pcm = frame_pcm(f, s.channels);
    std::vector<unsigned char> buf(ostrel_encode_bound(e, 1152));
    size_t n = 0;
    EXPECT_EQ(ostrel_encode(e, pcm.data(), 1152, buf.data(), buf.size(), &n), OSTREL_OK);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    // After frame f has gone in, f frames are out: the encoder holds the newest one back, because
    // a frame's ScF-CRC bytes belong to the frame after it. With several threads frames leave in
    // chunks, so just the final count is checked.
    if (threads == 1) {
      EXPECT_EQ(ostrel_encoder_frames(e), static_cast<uint64_t>(f));
    }
  }
  // No new samples go in here, but the frame held back still has to come out, so the bound is
  // asked for again with 0 samples.
  std::vector<unsigned char> buf(ostrel_encode_bound(e, 0));
  size_t n = 0;
  EXPECT_EQ(ostrel_encoder_finish(e, buf.data(), buf.size(), &n), OSTREL_OK);
  out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
  EXPECT_EQ(ostrel_encoder_frames(e), static_cast<uint64_t>(3 * PHASE_FRAMES));
  ostrel_encoder_destroy(e);
  return out;
}

// The pcm of all frames is run together, while checked and failed have one entry per frame, so
// their index is the frame number.
struct Decoded {
  std::vector<int16_t> pcm;
  std::vector<std::string> labels;  // each change, "" for a removal
  std::vector<int> checked, failed;
  std::vector<unsigned char> raw;  // the X-PAD of RAW_FRAME
  uint64_t errors = 0;
};

// The whole stream is fed and finished before the first frame is taken, so the loop never has to
// supply more input and ends at the first code other than OSTREL_OK.
Decoded decode(const std::vector<unsigned char>& stream, int threads) {
  Decoded d;
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  s.dab = 1;
  s.threads = threads;
  ostrel_decoder* dec = nullptr;
  EXPECT_EQ(ostrel_decoder_create_with(&s, &dec), OSTREL_OK);
  if (!dec) return d;
  EXPECT_EQ(ostrel_decoder_feed(dec, stream.data(), stream.size()), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_finish(dec), OSTREL_OK);
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
  ostrel_frame_info info;
  while (ostrel_decode_frame(dec, pcm, &info) == OSTREL_OK) {
    d.pcm.insert(d.pcm.end(), pcm, pcm + info.samples_per_channel * info.channels);
    d.checked.push_back(info.scf_crc_checked);
    d.failed.push_back(info.scf_crc_failed_groups);
    if (info.label_changed) {
      char label[OSTREL_MAX_LABEL_BYTES + 1];
      const size_t n = ostrel_decoder_label(dec, label, sizeof label, nullptr);
      // Built from the returned length, so a removal, with length 0, becomes an empty string in
      // the list.
      d.labels.emplace_back(label, n);
    }
    if (info.frame_number == RAW_FRAME) {
      // The first call, without a buffer, asks for the length and the second fetches the bytes.
      // Both are made while RAW_FRAME is the frame last returned.
      d.raw.resize(ostrel_decoder_xpad(dec, nullptr, 0));
      ostrel_decoder_xpad(dec, d.raw.data(), d.raw.size());
    }
  }
  d.errors = ostrel_decoder_scf_crc_errors(dec);
  ostrel_decoder_destroy(dec);
  return d;
}

// Adds nothing to the gtest base; it just carries the Case to the test body.
class DabApi : public testing::TestWithParam<Case> {};

TEST_P(DabApi, WholeFramesLabelsAndThreads) {
  const Case& c = GetParam();
  const std::vector<unsigned char> stream = encode(c, 1);
  // Whole frames of 144 * bitrate / rate bytes and not one byte more.
  const std::size_t frame = static_cast<std::size_t>(144000 * c.kbps / c.rate);
  // At 48 kHz and 128 kbit/s a frame is 144000 * 128 / 48000 = 384 bytes, so 180 frames make
  // 69120. A closing byte after the last frame, such as a plain Layer II stream gets, would fail
  // this.
  ASSERT_EQ(stream.size(), frame * 3 * PHASE_FRAMES);
  for (std::size_t at = 0; at < stream.size(); at += frame) {
    ASSERT_EQ(stream[at], 0xFF);
    // The mask drops the ID bit, which is 1 at 48 kHz (0xFC) and 0 at 24 kHz (0xF4), so one value
    // serves both rates.
    ASSERT_EQ(stream[at + 1] & 0xF7, 0xF4);  // Layer II, CRC word present
  }
  const Decoded one = decode(stream, 1);
  ASSERT_EQ(one.checked.size(), 3u * PHASE_FRAMES);
  // No frame comes before the first one to carry its ScF-CRC, so it can't be checked. The loop
  // below therefore starts at 1.
  EXPECT_EQ(one.checked.front(), 0);
  for (std::size_t f = 1; f < one.checked.size(); ++f) {
    EXPECT_EQ(one.checked[f], 1) << f;
    EXPECT_EQ(one.failed[f], 0) << f;
  }
  EXPECT_EQ(one.errors, 0u);
  const std::vector<std::string> labels = {label_of(c.label_bytes, c.charset, 'A'),
                                           label_of(c.label_bytes, c.charset, 'B'), ""};
  // Exactly three entries also shows that the repeats of an unchanged label are not reported as
  // changes.
  EXPECT_EQ(one.labels, labels);
  const std::vector<unsigned char> raw =
      c.pad == 4 ? std::vector<unsigned char>(RAW_SHORT, RAW_SHORT + 4)
                 : std::vector<unsigned char>(RAW_VARIABLE, RAW_VARIABLE + 6);
  EXPECT_EQ(one.raw, raw);

  // A damaged ScF-CRC byte of group 1 in frame 30 fails that group of frame 31.
  std::vector<unsigned char> damaged = stream;
  // 31 * frame is the end of frame 30. The last 2 bytes are the F-PAD and the ScF-CRC bytes lie
  // before it in reverse order, group 0 nearest, so group g is at end - 2 - (1 + g); here g = 1.
  damaged[31 * frame - 2 - 2] ^= 0x10;
  const Decoded bad = decode(damaged, 1);
  // The field is a bit mask with bit g for group g, so group 1 alone gives 1 << 1 = 2.
  EXPECT_EQ(bad.failed[31], 2);
  EXPECT_EQ(bad.errors, 1u);

  // Threads: the same bytes (the public API's chunks are longer than this stream, so the
  // encoder's seams are cut finer below) and the same decode.
  const std::vector<unsigned char> threaded = encode(c, 4);
  // Has to be an ASSERT: std::mismatch below walks both ranges by the length of the first and
  // would run past a shorter second one.
  ASSERT_EQ(threaded.size(), stream.size());
  const auto [at, _] = std::mismatch(stream.begin(), stream.end(), threaded.begin());
  EXPECT_EQ(at, stream.end()) << "first difference at byte " << (at - stream.begin())
                              << " of frame " << (at - stream.begin()) / frame;
  // The damaged stream is included so that a failed check, not just a passed one, is shown to come
  // out alike with four threads.
  for (const auto& s : {stream, damaged}) {
    const Decoded four = decode(s, 4);
    const Decoded ref = decode(s, 1);
    EXPECT_EQ(four.pcm, ref.pcm);
    EXPECT_EQ(four.labels, ref.labels);
    EXPECT_EQ(four.checked, ref.checked);
    EXPECT_EQ(four.failed, ref.failed);
    EXPECT_EQ(four.errors, ref.errors);
  }
}

// The names become part of the test names, so gtest wants them unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rates, DabApi, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// The chunked engines at short chunks: the ScF-CRC crosses each seam, labels and their
// repetition go on through it, and the decoder's check is seeded at every cut.
TEST(DabApi, ChunkSeamsGiveOneRun) {
  const Case& c = CASES[1];
  const std::vector<unsigned char> stream = encode(c, 1);
  // 1 puts a seam between every two frames; 7 and 16 don't divide 180, so the last chunk is a
  // short one (5 and 4 frames).
  for (int chunk : {1, 7, 16}) {
    const ostrel_settings s = settings_of(c, 1);
    std::vector<uint8_t> queue;
    // The engine is built directly because the chunk length is given here; the thread count in the
    // settings stays 1 and the 3 is passed apart.
    engines::ParallelEncoder p(s, 3, queue, chunk);
    for (int f = 0; f < 3 * PHASE_FRAMES; ++f) {
      // This schedule repeats the one in encode() step for step. Change both together, or the byte
      // comparison with its stream fails.
      if (f == 0 || f == PHASE_FRAMES) {
        const std::string label = label_of(c.label_bytes, c.charset, f == 0 ? 'A' : 'B');
        ASSERT_TRUE(p.pad()->set_label(label, c.charset));
      }
      if (f == 2 * PHASE_FRAMES) p.pad()->remove_label();
      if (f == RAW_FRAME) {
        ASSERT_TRUE(p.pad()->set_raw_xpad(RAW_VARIABLE, 6, {format::XPadKind::VARIABLE, true}));
      }
      // The samples are a temporary that is gone at the end of this statement, so add_frame has to
      // take what it needs before it returns.
      p.add_frame(frame_pcm(f, s.channels).data());
    }
    p.finish();
    EXPECT_EQ(queue, std::vector<uint8_t>(stream.begin(), stream.end())) << chunk;
  }
  std::vector<unsigned char> damaged = stream;
  damaged[50 * 576 - 2 - 4] ^= 0x01;  // frame 49's byte of group 3, which covers frame 50
  const Decoded ref = decode(damaged, 1);
  // Group 3 alone: 1 << 3 = 8.
  EXPECT_EQ(ref.failed[50], 8);
  // A Layer II frame is 36 steps of 32 samples per channel, so the runs are one frame and seven
  // frames long. With one frame each, the damaged byte and the frame it covers land in different
  // runs.
  for (int steps : {36, 36 * 7}) {
    engines::ParallelDecoder p(3, 1, steps, true);
    p.feed(damaged.data(), damaged.size());
    p.finish();
    int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
    ostrel_frame_info info;
    std::vector<int> failed;
    std::vector<std::string> labels;
    while (p.next(pcm, info) == engines::DecoderEngine::Step::FRAME) {
      failed.push_back(info.scf_crc_failed_groups);
      if (info.label_changed) labels.push_back(p.dab()->label);
    }
    EXPECT_EQ(failed, ref.failed) << steps;
    EXPECT_EQ(labels, ref.labels) << steps;
    EXPECT_EQ(p.dab()->frames_failed, 1u);
  }
}

TEST(DabApi, RefusalsSayWhy) {
  // Each row breaks one rule, and both the code and the exact text are compared, so rewording a
  // message means changing it here too.
  struct Refusal {
    int rate, layer, kbps, emphasis, pad, code;
    const char* why;
  };
  const Refusal refusals[] = {
      {44100, 2, 128, 0, 0, OSTREL_ERROR_SAMPLE_RATE,
       "DAB: sampling rate 44100 Hz: 48000 or 24000 Hz only"},
      {48000, 1, 128, 0, 0, OSTREL_ERROR_INVALID_ARGUMENT, "DAB: Layer II only, not Layer I"},
      {48000, 2, 128, 1, 0, OSTREL_ERROR_INVALID_ARGUMENT, "DAB: emphasis 1: none (0) only"},
      {48000, 2, 128, 0, 5, OSTREL_ERROR_INVALID_ARGUMENT, "DAB: pad of 5 bytes: 0, 4 or 6 to 196"},
      {48000, 2, 128, 0, 197, OSTREL_ERROR_INVALID_ARGUMENT,
       "DAB: pad of 197 bytes: 0, 4 or 6 to 196"},
      {24000, 2, 8, 0, 196, OSTREL_ERROR_BITRATE,
       "DAB: pad of 196 bytes: too long for frames of 8 kbit/s"},
  };
  for (const Refusal& r : refusals) {
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.sample_rate = r.rate;
    s.layer = r.layer;
    s.bitrate_kbps = r.kbps;
    s.emphasis = r.emphasis;
    // Makes the 8 kbit/s row single channel, so that its refusal is about the pad: the frame is
    // 144000 * 8 / 24000 = 48 bytes, far less than the 196 asked for.
    s.mode = r.kbps < 32 ? OSTREL_MODE_MONO : OSTREL_MODE_STEREO;
    s.channels = s.mode == OSTREL_MODE_MONO ? 1 : 2;
    s.dab = 1;
    s.pad_bytes = r.pad;
    char why[128];
    EXPECT_EQ(ostrel_check_settings(&s, why, sizeof why), r.code) << r.why;
    EXPECT_STREQ(why, r.why);
  }
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.pad_bytes = 4;
  char why[128];
  EXPECT_EQ(ostrel_check_settings(&s, why, sizeof why), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(why, "pad of 4 bytes: DAB only");

  // Labels: DAB with X-PAD only, 1..128 bytes, valid UTF-8.
  ostrel_encoder* e = nullptr;
  // Creation refuses what ostrel_check_settings refused just above; with the pad back at 0 the
  // same settings are accepted.
  ASSERT_EQ(ostrel_encoder_create(&s, &e), OSTREL_ERROR_INVALID_ARGUMENT);
  s.pad_bytes = 0;
  ASSERT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
  EXPECT_EQ(ostrel_encoder_set_label(e, "a", 1, OSTREL_CHARSET_UTF8),
            OSTREL_ERROR_INVALID_ARGUMENT);
  ostrel_encoder_destroy(e);
  const ostrel_settings d = settings_of(CASES[0], 1);
  ASSERT_EQ(ostrel_encoder_create(&d, &e), OSTREL_OK);
  const std::string long_label(129, 'x');
  EXPECT_EQ(ostrel_encoder_set_label(e, long_label.data(), 129, OSTREL_CHARSET_UTF8),
            OSTREL_ERROR_INVALID_ARGUMENT);
  // The same string one byte shorter passes, which pins the limit at 128.
  EXPECT_EQ(ostrel_encoder_set_label(e, long_label.data(), 128, OSTREL_CHARSET_UTF8), OSTREL_OK);
  // 0xC3 opens a two-byte UTF-8 sequence and '(' can't continue it. In EBU Latin each byte stands
  // alone, so the same two bytes are accepted below.
  EXPECT_EQ(ostrel_encoder_set_label(e, "\xC3(", 2, OSTREL_CHARSET_UTF8),
            OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_encoder_set_label(e, "\xC3(", 2, OSTREL_CHARSET_EBU_LATIN), OSTREL_OK);
  EXPECT_EQ(ostrel_encoder_set_label(e, "a", 1, 7), OSTREL_ERROR_INVALID_ARGUMENT);
  // The short form takes exactly 4 bytes, the CI and 3 of data.
  EXPECT_EQ(ostrel_encoder_set_raw_xpad(e, RAW_SHORT, 3, OSTREL_XPAD_SHORT, 1),
            OSTREL_ERROR_INVALID_ARGUMENT);
  unsigned char out[4096];
  size_t n = 0;
  ASSERT_EQ(ostrel_encoder_finish(e, out, sizeof out, &n), OSTREL_OK);
  EXPECT_EQ(n, 0u);  // no frame, and no closing byte
  EXPECT_EQ(ostrel_encoder_set_label(e, "a", 1, OSTREL_CHARSET_UTF8), OSTREL_ERROR_FINISHED);
  ostrel_encoder_destroy(e);
}

}  // namespace
