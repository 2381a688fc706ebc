// DAB frames through both cores: the encoder's tail and one-frame hold, the decoder's ScF-CRC
// check and concealment and its PAD reader, at the rates and modes DAB carries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "decoder/dab_frame.h"
#include "decoder/frame_decoder.h"
#include "decoder/frame_parser.h"
#include "decoder/stream_decoder.h"
#include "encoder/frame_loop.h"
#include "encoder/pcm_frame.h"
#include "encoder/settings.h"
#include "encoder/warm_up.h"
#include "format/dab_pad.h"
#include "format/dab_tail.h"
#include "stream_io.h"

namespace {

// `xpad` is the number of X-PAD bytes per frame. Every row has to be a combination that
// encoder::dab_refusal accepts, because encode_range expects NONE from it before it starts.
struct DabSetup {
  const char* name;
  int rate_hz, mode, kbps, xpad;
  int label_bytes, charset;
};

// Tests below pick rows by position (0, 1 and 8), so new rows belong at the end. Label lengths 16
// and 17 lie on either side of one full 16-byte label segment, and 1 and 128 are the shortest and
// longest used.
const DabSetup SETUPS[] = {
    {"Stereo128", 48000, format::MODE_STEREO, 128, 4, 17, format::CHARSET_UTF8},
    {"Joint192", 48000, format::MODE_JOINT, 192, 58, 128, format::CHARSET_EBU_LATIN},
    {"Mono64", 48000, format::MODE_SINGLE, 64, 16, 1, format::CHARSET_UTF8},
    {"Mono32", 48000, format::MODE_SINGLE, 32, 4, 16, format::CHARSET_UTF8},
    {"Mono48", 48000, format::MODE_SINGLE, 48, 6, 17, format::CHARSET_EBU_LATIN},
    {"Stereo64", 48000, format::MODE_STEREO, 64, 4, 1, format::CHARSET_UTF8},
    {"Joint96", 48000, format::MODE_JOINT, 96, 8, 16, format::CHARSET_UTF8},
    {"Lsf24Mono64", 24000, format::MODE_SINGLE, 64, 24, 17, format::CHARSET_UTF8},
    {"Lsf24Stereo112", 24000, format::MODE_STEREO, 112, 196, 128, format::CHARSET_UTF8},
};

// The label test acts at frames 12 and 26 and needs frames left after each for the change to
// arrive. Damage and chunk cuts use the middle, frame 20.
constexpr int FRAMES = 40;

// Only ASCII letters, so n counts characters and bytes alike: 28 gives the alphabet followed by
// "ab".
std::string label_text(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Tones across the band and a little noise, so that every group of subbands is coded.
std::vector<int16_t> frame_pcm(int frame, int channels, int rate_hz) {
  std::vector<int16_t> v(static_cast<std::size_t>(1152 * channels));
  // Reseeded from the frame number, so a frame's samples don't depend on which frames were made
  // before it. A chunk that starts in mid-signal gets the same input as the whole run.
  uint32_t noise = 12345u + static_cast<uint32_t>(frame);
  for (int i = 0; i < 1152; ++i) {
    // Time runs on from the start of the signal, which keeps the tones continuous across frame
    // borders.
    const double t = static_cast<double>(frame * 1152 + i) / rate_hz;
    for (int c = 0; c < channels; ++c) {
      double x = 0;
      // Tones at or above half the rate are left out, as they would alias: at 24 kHz the 15000 Hz
      // tone goes. Adding c shifts the second channel by one radian, so the channels differ.
      for (double hz : {440.0, 1900.0, 4100.0, 7300.0, 10500.0, 15000.0})
        if (hz < rate_hz / 2.0) x += 2500 * std::sin(2 * M_PI * hz * t + c);
      noise = noise * 1664525u + 1013904223u;
      // The top 12 bits give -2048 to 2047. With six tones of 2500 the sum stays within 17048, so
      // the cast to 16 bits can't overflow.
      x += static_cast<double>(noise >> 20) - 2048.0;
      v[static_cast<std::size_t>(i * channels + c)] = static_cast<int16_t>(x);
    }
  }
  return v;
}

// `scf` starts at the run's first frame, warm-up included, even where the stream's bytes were
// dropped: scf[i] belongs to frame from + i.
struct Encoded {
  std::string stream;
  int frame_bytes = 0;
  std::vector<format::ScfCrc> scf;  // each frame's own
};

// Encodes frames `from` to `to` - 1 of the signal; `between` runs before each frame with the
// run's PAD producer. The bytes of the frames before `keep_from` are dropped.
Encoded encode_range(const DabSetup& s,
                     const std::function<void(int, format::PadProducer&)>& between, int from,
                     int to, int keep_from) {
  Encoded e;
  auto run = std::make_unique<encoder::EncoderRun>();
  encoder::allocate_working_arrays(*run);
  format::FrameHeader& h = run->header;
  h.layer = 2;
  h.mode = s.mode;
  const int rate = encoder::find_rate_index(s.rate_hz);
  encoder::set_rate(h, rate);
  // The lookup takes h.id, so the rate has to be set first: 64 kbps is index 4 at 48 kHz but 8 at
  // 24 kHz.
  h.bitrate_index = encoder::find_bitrate_index(2, h.id, s.kbps);
  format::derive_frame_params(run->params);
  run->pacing = encoder::start_pacing(h);
  stream_io::start_string_writer(run->writer, e.stream);
  EXPECT_EQ(encoder::dab_refusal(2, rate, s.kbps, s.mode, 0, s.xpad), encoder::DabRefusal::NONE);
  encoder::start_dab_frames(*run, {.enabled = true, .xpad_bytes = s.xpad});
  e.frame_bytes = format::frame_length_bytes(h);
  const int channels = run->params.channels;
  for (int f = from; f < to; ++f) {
    // Called before the frame is encoded and given the producer itself, so a test can set a label
    // or overwrite the producer's whole state.
    between(f, run->dab.pad);
    const std::vector<int16_t> pcm = frame_pcm(f, channels, s.rate_hz);
    encoder::place_pcm_frame(run->pcm_frame, pcm.data(), channels, 2);
    EXPECT_EQ(encoder::encode_frame(*run), static_cast<uint32_t>(8 * e.frame_bytes));
    // Frame f is still held at this point. Its tail must carry the ScF-CRC of frame f + 1, which
    // isn't known until that frame has been encoded.
    EXPECT_EQ(encoder::frames_released(*run), static_cast<uint64_t>(f - from));
    e.scf.push_back(run->dab.scf_crc);
    // The writer now holds the frames before f, released one frame late.
    if (f == keep_from) {
      // Draining comes before clearing: bits still in the writer would otherwise reach the stream
      // later and put the end of a dropped frame ahead of frame keep_from.
      encoder::drain_bit_writer(run->writer);
      e.stream.clear();
    }
  }
  // Lets the held last frame out. It has no successor, so its ScF-CRC bytes are zero.
  encoder::close_run_output(*run);
  return e;
}

// With keep_from 0 the clearing happens before any frame has been released, so nothing is lost.
Encoded encode(const DabSetup& s, const std::function<void(int, format::PadProducer&)>& between) {
  return encode_range(s, between, 0, FRAMES, 0);
}

// `sf_at_watch` is a copy because the core reuses its scale factor array for the next frame.
// `sblimit` is the value of the last frame decoded.
struct Decoded {
  std::vector<decoder::DecodedFrame> frames;
  std::vector<std::pair<int, std::string>> labels;  // frame, label
  std::vector<int> removed;                         // frames
  decoder::ScaleFactorIndex sf_at_watch = {};
  int sblimit = 0;
};

// The default watch of -1 matches no frame number, which leaves sf_at_watch all zero.
Decoded decode(const std::string& stream, int watch = -1) {
  Decoded out;
  decoder::StreamDecoder d;
  decoder::start_stream_decoder(d, 1);
  // Must be in place before the first frame is pulled, since the loop reads the PAD state through
  // this pointer.
  d.core.dab = std::make_unique<decoder::DabDecoder>();
  decoder::feed_stream(d, reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  decoder::finish_stream(d);
  int16_t pcm[decoder::MAX_FRAME_VALUES];
  decoder::DecodedFrame frame;
  while (decoder::next_stream_frame(d, pcm, frame) == decoder::StreamStep::FRAME) {
    const int n = static_cast<int>(out.frames.size());
    out.frames.push_back(frame);
    if (n == watch) std::memcpy(out.sf_at_watch, d.core.sf_index, sizeof out.sf_at_watch);
    out.sblimit = d.core.params.sblimit;
    const format::PadReader& pad = d.core.dab->pad;
    // The event is looked at once after each frame, which ties a label to the frame that completed
    // it. The exact label counts in the tests rely on an event not lingering into the next frame.
    if (pad.event == format::DlsReassembler::Event::NEW_LABEL)
      out.labels.emplace_back(n, pad.dls.label());
    if (pad.event == format::DlsReassembler::Event::REMOVED) out.removed.push_back(n);
  }
  return out;
}

// The subband and the stream bit of the most significant bit of each scale factor of frame f.
std::vector<std::pair<int, std::size_t>> scale_factor_msbs(const Encoded& e, int f) {
  const std::size_t start = static_cast<std::size_t>(f * e.frame_bytes);
  decoder::BitReader r;
  decoder::start_bit_reader(r, reinterpret_cast<const uint8_t*>(e.stream.data()) + start,
                            static_cast<std::size_t>(e.frame_bytes));
  format::FrameHeader h;
  format::CodingParams p;
  p.frame_header = &h;
  // The header parser starts after the syncword, so that is consumed first. The CRC word is then
  // read unconditionally, as DAB frames are protected.
  decoder::read_bits(r, format::SYNC_LEN);
  decoder::read_frame_header(r, p);
  decoder::read_crc_word(r);
  format::Allocation a = {};
  format::Scfsi scfsi = {};
  decoder::read_allocation_l2(r, a, p);
  decoder::read_scfsi_l2(r, scfsi, a, p);
  // Header, CRC word, allocation and scale factor selection have been read, so the reader stands
  // at the first scale factor. Adding 8 * start turns the position within the frame into one
  // within the stream.
  std::size_t bit = 8 * start + r.bits_read;
  std::vector<std::pair<int, std::size_t>> msbs;
  for (int sb = 0; sb < p.sblimit; ++sb)
    for (int ch = 0; ch < p.channels; ++ch) {
      if (a[ch][sb] == 0) continue;
      // Each scale factor sent takes six bits, and the selection says whether one, two or three
      // are sent. Two starting at bit 200 give entries 200 and 206, and the next subband or
      // channel starts at 212. Subbands without allocation take no bits.
      for (int k = 0; k < format::SCFSI_LAYOUT[scfsi[ch][sb]].count; ++k, bit += 6)
        msbs.emplace_back(sb, bit);
    }
  return msbs;
}

// Bits count from the top of each byte: bit 10 is mask 0x20 in byte 1.
void flip(std::string& stream, std::size_t bit) {
  stream[bit / 8] = static_cast<char>(stream[bit / 8] ^ (0x80 >> (bit % 8)));
}

class DabRoundTrip : public testing::TestWithParam<DabSetup> {};

TEST_P(DabRoundTrip, WholeFramesCheckedAndLabelled) {
  const DabSetup& s = GetParam();
  const std::string label = label_text(s.label_bytes);
  const Encoded e = encode(s, [&](int f, format::PadProducer& pad) {
    if (f == 0) {
      // A failed ASSERT leaves only this lambda; encoding goes on and the label checks further
      // down fail as well.
      ASSERT_TRUE(pad.set_label(label, s.charset));
    }
  });
  // Whole frames and nothing after them; each protected, unpadded, with its F-PAD.
  ASSERT_EQ(e.stream.size(), static_cast<std::size_t>(FRAMES * e.frame_bytes));
  // A frame holds 1152 samples, 24 ms at 48 kHz and 48 ms at 24 kHz. At 128 kbps and 48 kHz that
  // is 3 * 128 = 384 bytes.
  EXPECT_EQ(e.frame_bytes, (s.rate_hz == 48000 ? 3 : 6) * s.kbps);
  for (int f = 0; f < FRAMES; ++f) {
    const auto* frame = reinterpret_cast<const uint8_t*>(e.stream.data()) + f * e.frame_bytes;
    format::FrameHeader h;
    ASSERT_TRUE(format::valid_header_at(frame, h)) << f;
    EXPECT_EQ(h.has_crc, 1);
    EXPECT_EQ(h.padding_bit, 0);
    // The tail fields are addressed backwards from the frame's end, so the accessors take this
    // pointer and not the start.
    const uint8_t* end = frame + e.frame_bytes;
    EXPECT_EQ(format::get_fpad(end).kind,
              s.xpad == 4 ? format::XPadKind::SHORT : format::XPadKind::VARIABLE);
    // Frame f carries frame f + 1's ScF-CRC; the last carries zeros.
    const format::ScfCrc carried = format::get_scf_crc(end, e.scf[0].groups);
    for (int g = 0; g < e.scf[0].groups; ++g)
      EXPECT_EQ(carried.group[g], f + 1 < FRAMES ? e.scf[f + 1].group[g] : 0) << f << " " << g;
  }
  // Two groups apply at 48 kHz up to 48 kbps per channel, four otherwise: Joint96 has 48 per
  // channel and gets two, Stereo128 has 64 and gets four.
  EXPECT_EQ(e.scf[0].groups, s.rate_hz == 48000 && s.kbps / (s.mode == 3 ? 1 : 2) <= 48 ? 2 : 4);

  const Decoded d = decode(e.stream);
  ASSERT_EQ(d.frames.size(), static_cast<std::size_t>(FRAMES));
  // No earlier frame has brought the ScF-CRC of frame 0, so it can't be checked.
  EXPECT_FALSE(d.frames[0].scf_crc_checked);
  for (int f = 1; f < FRAMES; ++f) {
    EXPECT_TRUE(d.frames[f].scf_crc_checked) << f;
    EXPECT_EQ(d.frames[f].scf_crc_failed_groups, 0) << f;
  }
  ASSERT_EQ(d.labels.size(), 1u);
  EXPECT_EQ(d.labels[0].second, label);

  // A flipped scale-factor MSB fails its group in its own frame alone, which is muted there; a
  // flipped low bit goes unnoticed.
  const int f = FRAMES / 2;
  const auto msbs = scale_factor_msbs(e, f);
  ASSERT_FALSE(msbs.empty());
  for (int group = 0; group < e.scf[0].groups; ++group) {
    // Takes the first scale factor whose subband belongs to the group. The ASSERT after the loop
    // stops the test if the signal left the group uncoded, as there would be no bit to flip.
    std::size_t at = 0;
    while (at < msbs.size() && format::scf_crc_group(msbs[at].first) != group) ++at;
    ASSERT_LT(at, msbs.size()) << "no scale factor in group " << group;
    SCOPED_TRACE(testing::Message() << "group " << group);
    std::string damaged = e.stream;
    flip(damaged, msbs[at].second);
    const Decoded bad = decode(damaged, f);
    // The failures are a bit mask by group: damage in group 2 must read 4 in frame f and 0 in its
    // neighbours.
    for (int g = 1; g < FRAMES; ++g)
      EXPECT_EQ(bad.frames[g].scf_crc_failed_groups, g == f ? 1 << group : 0) << g;
    // Concealment covers the whole group, not just the damaged scale factor: both channel rows,
    // all three parts and subbands without allocation too.
    for (int sb = 0; sb < bad.sblimit; ++sb) {
      if (format::scf_crc_group(sb) != group) continue;
      for (int ch = 0; ch < 2; ++ch)
        for (int part = 0; part < 3; ++part)
          EXPECT_EQ(bad.sf_at_watch[ch][part][sb], decoder::DAB_CONCEALED_SCALE_FACTOR);
    }
    std::string low = e.stream;
    // Five bits on from the top bit is the lowest of the six, which the ScF-CRC doesn't cover.
    flip(low, msbs[at].second + 5);
    for (const decoder::DecodedFrame& frame : decode(low).frames)
      EXPECT_EQ(frame.scf_crc_failed_groups, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, DabRoundTrip, testing::ValuesIn(SETUPS),
                         [](const testing::TestParamInfo<DabSetup>& info) {
                           return info.param.name;
                         });

TEST(DabRoundTrip, LabelChangesAndRemoveArriveInOrder) {
  const DabSetup& s = SETUPS[0];
  const Encoded e = encode(s, [](int f, format::PadProducer& pad) {
    if (f == 0) {
      ASSERT_TRUE(pad.set_label("first", format::CHARSET_UTF8));
    }
    if (f == 12) {
      ASSERT_TRUE(pad.set_label("zweite Zeile \xC3\xBC", format::CHARSET_UTF8));
    }
    if (f == 26) pad.remove_label();
  });
  const Decoded d = decode(e.stream);
  ASSERT_EQ(d.labels.size(), 2u);
  EXPECT_EQ(d.labels[0].second, "first");
  // The first label has to be complete before frame 12 replaces it, or it would never be seen.
  EXPECT_LT(d.labels[0].first, 12);
  EXPECT_EQ(d.labels[1].second, "zweite Zeile \xC3\xBC");
  EXPECT_GE(d.labels[1].first, 12);
  ASSERT_EQ(d.removed.size(), 1u);
  EXPECT_GE(d.removed[0], 26);
}

// The way a chunked encoder reproduces one run: a chunk from a fresh run started a warm-up frame
// early with the PAD producer as it was there; the chunk before it ends with zero ScF-CRC bytes,
// which the chunk's first ScF-CRC then patches.
TEST(DabRoundTrip, ChunksJoinAsOneRun) {
  const DabSetup& s = SETUPS[1];
  std::vector<format::PadProducer> producers;
  auto labels = [&](int f, format::PadProducer& pad) {
    if (f == 0) {
      ASSERT_TRUE(pad.set_label(label_text(128), format::CHARSET_UTF8));
    }
    // The copy is taken after the label is set, so producers[f] is the state frame f is encoded
    // with. The chunks below start from these copies and need no set_label of their own.
    producers.push_back(pad);
  };
  const Encoded whole = encode(s, labels);
  // The second chunk encodes `warm` frames ahead of the cut and drops their bytes, so that the
  // encoder's state has settled to that of the whole run by frame `cut`.
  const int cut = FRAMES / 2, warm = encoder::warm_up_frames(2, encoder::MODEL_1);
  Encoded first = encode_range(
      s,
      [&](int f, format::PadProducer& pad) {
        if (f == 0) pad = producers[0];
      },
      0, cut, 0);
  const Encoded second = encode_range(
      s,
      [&](int f, format::PadProducer& pad) {
        if (f == cut - warm) pad = producers[cut - warm];
      },
      cut - warm, FRAMES, cut);
  ASSERT_EQ(first.stream.size(), static_cast<std::size_t>(cut * first.frame_bytes));
  uint8_t* seam = reinterpret_cast<uint8_t*>(first.stream.data()) + first.stream.size();
  // Index `warm` in the second run is frame `cut`, since that run starts at cut - warm. With the
  // cut at 20, frame 19 ends the first chunk and must carry the ScF-CRC of frame 20.
  const format::ScfCrc zero = format::get_scf_crc(seam, second.scf[warm].groups);
  for (int g = 0; g < zero.groups; ++g) EXPECT_EQ(zero.group[g], 0);
  format::put_scf_crc(seam, second.scf[warm]);
  EXPECT_EQ(first.stream + second.stream, whole.stream);
}

// A chunk's decoder seeded with the ScF-CRC the whole decode had before its first frame checks and
// conceals as the whole decode does, from its own frames' bytes alone.
TEST(DabRoundTrip, SeededChunkDecodesAsTheWholeStream) {
  const Encoded e = encode(SETUPS[0], [](int, format::PadProducer&) {});
  std::string damaged = e.stream;
  // The damage sits in the chunk's first frame, the only one whose ScF-CRC comes from outside the
  // chunk.
  const int bad_frame = 20, chunk_from = bad_frame;
  flip(damaged, scale_factor_msbs(e, bad_frame).front().second);
  auto decode_from = [&](int from, const decoder::DabDecoder* seed) {
    auto core = std::make_unique<decoder::FrameDecoder>();
    decoder::allocate_working_arrays(*core);
    core->dab = std::make_unique<decoder::DabDecoder>();
    // Only these two fields are handed over, which shows that checking and concealment need
    // nothing else from the decoder before the chunk.
    if (seed) {
      core->dab->previous = seed->previous;
      core->dab->have_previous = seed->have_previous;
    }
    std::vector<std::vector<int16_t>> pcm;
    std::vector<uint8_t> failed;
    decoder::DabDecoder before;
    for (int f = from; f < FRAMES; ++f) {
      // Taken before the frame is decoded, because decoding replaces `previous` with the ScF-CRC
      // from this frame's own tail.
      if (f == chunk_from) {
        before.previous = core->dab->previous;
        before.have_previous = core->dab->have_previous;
      }
      decoder::start_bit_reader(
          core->reader, reinterpret_cast<const uint8_t*>(damaged.data()) + f * e.frame_bytes,
          static_cast<std::size_t>(e.frame_bytes));
      int16_t out[decoder::MAX_FRAME_VALUES];
      decoder::DecodedFrame frame;
      decoder::decode_frame(*core, out, frame);
      pcm.emplace_back(out, out + frame.samples_per_channel * frame.channels);
      failed.push_back(frame.scf_crc_failed_groups);
    }
    return std::make_tuple(pcm, failed, before);
  };
  const auto [whole_pcm, whole_failed, seed] = decode_from(0, nullptr);
  const auto [chunk_pcm, chunk_failed, unused] = decode_from(chunk_from, &seed);
  // The flipped bit belongs to the lowest coded subband, which is in group 0, so the mask is 1.
  EXPECT_EQ(whole_failed[bad_frame], 1);
  // Unseeded, the chunk's first frame goes unchecked.
  EXPECT_EQ(std::get<1>(decode_from(chunk_from, nullptr))[0], 0);
  for (int f = chunk_from; f < FRAMES; ++f) {
    EXPECT_EQ(chunk_failed[f - chunk_from], whole_failed[f]) << f;
    // A fresh core has no synthesis filter history, so the first frame's samples may differ. The
    // filter reaches back less than one frame, so later frames must match exactly.
    if (f > chunk_from) {
      EXPECT_EQ(chunk_pcm[f - chunk_from], whole_pcm[f]) << f;
    }
  }
}

// Damage anywhere in a DAB stream, tails included, decodes without reading outside the frames
// (the sanitizer build checks).
TEST(DabRoundTrip, DamagedStreamsDecode) {
  // This row has the longest X-PAD of the table, 196 bytes, which gives random damage a large tail
  // to hit.
  const Encoded e = encode(SETUPS[8], [](int f, format::PadProducer& pad) {
    if (f == 0) {
      ASSERT_TRUE(pad.set_label(label_text(100), format::CHARSET_UTF8));
    }
  });
  uint32_t seed = 7;
  for (int trial = 0; trial < 20; ++trial) {
    std::string damaged = e.stream;
    for (int k = 0; k < 200; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // Position and value come from the upper bits, as the low bits of such a generator repeat
      // after short periods.
      damaged[(seed >> 8) % damaged.size()] = static_cast<char>(seed >> 24);
    }
    decode(damaged);
  }
}

// The arguments are layer, rate index, kbps, mode, emphasis and X-PAD bytes.
TEST(DabRoundTrip, RefusesWhatDabDoesNotAllow) {
  using encoder::DabRefusal;
  const int r48 = encoder::find_rate_index(48000), r24 = encoder::find_rate_index(24000);
  EXPECT_EQ(encoder::dab_refusal(1, r48, 128, 0, 0, 0), DabRefusal::LAYER);
  EXPECT_EQ(encoder::dab_refusal(2, encoder::find_rate_index(44100), 128, 0, 0, 0),
            DabRefusal::SAMPLE_RATE);
  EXPECT_EQ(encoder::dab_refusal(2, r48, 128, 0, 1, 0), DabRefusal::EMPHASIS);
  EXPECT_EQ(encoder::dab_refusal(2, r48, 128, 0, 0, 5), DabRefusal::XPAD_SIZE);
  // At 24 kHz, 8 kbps gives a frame of 6 * 8 = 48 bytes, which can't hold 196 bytes of X-PAD but
  // does hold 4. At 48 kHz, 384 kbps gives 1152 bytes.
  EXPECT_EQ(encoder::dab_refusal(2, r24, 8, 3, 0, 196), DabRefusal::TAIL_TOO_LONG);
  EXPECT_EQ(encoder::dab_refusal(2, r24, 8, 3, 0, 4), DabRefusal::NONE);
  EXPECT_EQ(encoder::dab_refusal(2, r48, 384, 0, 0, 196), DabRefusal::NONE);
}

}  // namespace
