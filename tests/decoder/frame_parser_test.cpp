/*
 * Checks that the frame-reading steps give back what the test's own bit writer put into a stream.
 * A test fills a header or a FrameContent with known values, writes it to a BitString and hands
 * that to Parsed, which finds the syncword and reads the header. The remaining steps share that
 * reader and must run in stream order: CRC word if present, allocation, scale factors, then sample
 * codes, because the allocation decides which later fields exist. Besides the values, the tests
 * compare the reader's bit count before and after a step, so a field of the wrong width shows up
 * even when its value looks right.
 */
#include "decoder/frame_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "format/alloc_tables.h"
#include "format/crc.h"
#include "frame_fields.h"
#include "reference/find_sync.h"
#include "reference/granule_steps_l2.h"
#include "stream_io.h"
#include "test_support.h"

using namespace decoder;
using namespace frame_fields;
using format::FrameHeader;

namespace {

// A reader over `bits`, standing just after the syncword of its first frame.
struct Parsed {
  std::string bytes;
  BitReader reader;
  FrameHeader header;
  format::CodingParams params;
  // The reader is started on this member copy, not on the argument, so the bytes live as long as
  // the reader does.
  explicit Parsed(const BitString& bits) : bytes(bits.bytes) {
    stream_io::start_string_reader(reader, bytes);
    // Must be set before read_frame_header, which fills `header` through this pointer. A copied
    // Parsed would still point at the source object's header.
    params.frame_header = &header;
    EXPECT_EQ(reference::find_sync(reader), 1);
    read_frame_header(reader, params);
  }
  // Counts from the start of the stream, syncword included, so it is 32 right after construction.
  uint64_t bits() const { return reader.bits_read; }
};

// Fields not passed here keep FrameHeader's defaults; tests set them afterwards where they matter.
FrameHeader make_header(int layer, int mode, int mode_extension, int bitrate_index,
                        int sampling_frequency) {
  FrameHeader h;
  h.layer = layer;
  h.mode = mode;
  h.mode_extension = mode_extension;
  h.bitrate_index = bitrate_index;
  h.sampling_frequency = sampling_frequency;
  return h;
}

// The tail gives the reader known bits after the header, so a test can tell whether header reading
// stopped at the right place.
BitString header_only(const FrameHeader& h, uint32_t tail, int tail_bits) {
  BitString s;
  put_header(s, h);
  s.put(tail, tail_bits);
  return s;
}

}  // namespace

// Between them the four headers take all four values of layer, mode, mode_extension and
// sampling_frequency, so swapped or shortened fields cannot pass unnoticed.
TEST(ReadFrameHeader, EveryFieldAndTheLayerAndProtectionCodes) {
  FrameHeader a = make_header(1, 1, 2, 14, 2);
  a.id = 0;
  a.has_crc = 1;
  a.padding_bit = 1;
  a.copyright = 1;
  a.emphasis = 3;
  FrameHeader b = make_header(2, 3, 1, 15, 3);
  b.private_bit = 1;
  b.original = 1;
  b.emphasis = 2;
  FrameHeader c = make_header(3, 2, 3, 0, 1);  // layer code 01
  FrameHeader d = make_header(4, 0, 0, 5, 0);  // layer code 00
  for (const FrameHeader& h : {a, b, c, d}) {
    Parsed p(header_only(h, 0xA5, 8));
    const FrameHeader& r = p.header;
    EXPECT_EQ(r.id, h.id);
    EXPECT_EQ(r.layer, h.layer);
    EXPECT_EQ(r.has_crc, h.has_crc);
    EXPECT_EQ(r.bitrate_index, h.bitrate_index);
    EXPECT_EQ(r.sampling_frequency, h.sampling_frequency);
    EXPECT_EQ(r.padding_bit, h.padding_bit);
    EXPECT_EQ(r.private_bit, h.private_bit);
    EXPECT_EQ(r.mode, h.mode);
    EXPECT_EQ(r.mode_extension, h.mode_extension);
    EXPECT_EQ(r.copyright, h.copyright);
    EXPECT_EQ(r.original, h.original);
    EXPECT_EQ(r.emphasis, h.emphasis);
    EXPECT_EQ(p.bits(), 32u);
    // The tail comes out whole only if the header took exactly its 32 bits.
    EXPECT_EQ(read_bits(p.reader, 8), 0xA5u);
  }
  // Layer code 11 with protection bit 0.
  BitString s;
  // 0xFFFE is twelve 1 bits and then 1110: id 1, layer code 11, protection bit 0. The code counts
  // downwards, layer = 4 - code, so 3 gives layer 1, and a protection bit of 0 means a CRC is
  // present.
  s.put(0xFFFE, 16);
  s.put(0, 16);
  Parsed p(s);
  EXPECT_EQ(p.header.layer, 1);
  EXPECT_EQ(p.header.has_crc, 1);
}

// In joint stereo the bound is 4 * (mode_extension + 1), so extension 2 gives 12, and it is not
// cut down to sblimit. In the other modes it equals sblimit and the extension is ignored. The
// Layer II table depends on the bitrate per channel: 192 kbps stereo counts as 96.
TEST(ReadFrameHeader, DerivesChannelsSblimitAndBound) {
  struct Case {
    FrameHeader h;
    int channels, sblimit, bound;
    bool has_table;
  } cases[] = {
      {make_header(2, 0, 0, 10, 0), 2, 30, 30, true},  // 192 kbps stereo 44.1: table 1
      {make_header(2, 0, 0, 10, 1), 2, 27, 27, true},  // at 48 kHz: table 0
      {make_header(2, 3, 0, 2, 1), 1, 8, 8, true},     // 48 kbps mono 48: table 2
      {make_header(2, 3, 0, 2, 2), 1, 12, 12, true},   // at 32 kHz: table 3
      {make_header(2, 1, 2, 6, 1), 2, 8, 12, true},    // joint, bound beyond sblimit
      {make_header(2, 1, 3, 15, 3), 2, 8, 16, true},   // bitrate 15, rate index 3: bitrate 0
      {make_header(1, 1, 0, 14, 0), 2, 32, 4, false},
      {make_header(1, 2, 3, 14, 0), 2, 32, 32, false},
      {make_header(4, 1, 1, 15, 3), 2, 32, 32, false},
  };
  for (const Case& c : cases) {
    Parsed p(header_only(c.h, 0, 8));
    EXPECT_EQ(p.params.channels, c.channels) << c.h.layer << " " << c.h.bitrate_index;
    EXPECT_EQ(p.params.sblimit, c.sblimit) << c.h.layer << " " << c.h.bitrate_index;
    EXPECT_EQ(p.params.bound, c.bound) << c.h.layer << " " << c.h.bitrate_index;
    EXPECT_EQ(p.params.alloc_bytes != nullptr, c.has_table);
  }
}

TEST(ReadFrameParts, CrcWordFollowsTheHeader) {
  BitString s = header_only(make_header(1, 0, 0, 1, 0), 0xBEEF, 16);
  Parsed p(s);
  EXPECT_EQ(read_crc_word(p.reader), 0xBEEFu);
  EXPECT_EQ(p.bits(), 48u);
}

TEST(ReadAllocation, FieldCountsAndSharedBands) {
  struct Case {
    const char* name;
    FrameHeader h;
    uint64_t bits;
  } cases[] = {
      {"layer I mono", make_header(1, 3, 0, 14, 0), 128},
      {"layer I stereo", make_header(1, 0, 0, 14, 0), 256},
      {"layer I joint bound 4", make_header(1, 1, 0, 14, 0), (8 + 28) * 4},
      {"layer II table 0 stereo", make_header(2, 0, 0, 10, 1), (11 * 4 + 12 * 3 + 4 * 2) * 2},
      {"layer II table 2 joint bound 12", make_header(2, 1, 2, 6, 1), (2 * 4 + 6 * 3) * 2},
      {"layer II table 1 joint bound 8", make_header(2, 1, 1, 10, 0),
       (8 * 4) * 2 + 3 * 4 + 12 * 3 + 7 * 2},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    FrameContent f;
    f.header = c.h;
    format::CodingParams params = params_of(f.header);
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < 32; ++sb) {
        // Entry 0 of a subband's table row is the width of its allocation field; a width of 3
        // limits the random value to 0..7.
        const int nbal = c.h.layer == 1 ? 4 : (*params.alloc_bytes)[sb][0];
        f.allocation[ch][sb] = static_cast<uint8_t>(rng() & ((1u << nbal) - 1));
      }
    BitString s;
    put_frame(s, f);
    Parsed p(s);
    Allocation allocation;
    // Filled with a nonzero pattern so that an entry the parser fails to write cannot pass for a
    // zero.
    std::memset(allocation, 0x77, sizeof allocation);
    if (c.h.layer == 1)
      read_allocation_l1(p.reader, allocation, p.params);
    else
      read_allocation_l2(p.reader, allocation, p.params);
    EXPECT_EQ(p.bits() - 32, c.bits) << c.name;
    const int coded = c.h.layer == 1 ? 32 : p.params.sblimit;
    for (int sb = 0; sb < coded; ++sb) {
      EXPECT_EQ(allocation[0][sb], f.allocation[0][sb]) << c.name << " sb " << sb;
      if (p.params.channels == 2) {
        // From the bound up only one field is sent, so channel 1 must receive channel 0's value
        // and not the random one drawn for it.
        const int expected = sb < p.params.bound ? f.allocation[1][sb] : f.allocation[0][sb];
        EXPECT_EQ(allocation[1][sb], expected) << c.name << " sb " << sb;
      }
    }
    // Runs only for the joint case with sblimit 8 and bound 12: bands 8 to 11 have no field in the
    // stream, yet must be set to zero.
    for (int sb = coded; sb < p.params.bound && sb < 32; ++sb)
      EXPECT_EQ(allocation[0][sb] | allocation[1][sb], 0) << c.name << " sb " << sb;
  }
}

TEST(ReadScaleFactors, Layer1JointStereoAboveBound) {
  // Joint stereo bound 4; subband 10 allocation 5 in both channels' shared field.
  FrameContent f;
  f.header = make_header(1, 1, 0, 14, 0);
  f.allocation[0][10] = f.allocation[1][10] = 5;
  f.sf_index[0][0][10] = 17;
  f.sf_index[1][0][10] = 42;
  // Allocation 5 means 6-bit codes in Layer I; the largest value here, 55, still fits.
  for (int t = 0; t < 12; ++t) f.codes[t][0][0][10] = static_cast<uint16_t>(t * 5);
  BitString s;
  put_frame(s, f);
  Parsed p(s);
  Allocation allocation = {};
  ScaleFactorIndex sf = {};
  SampleCodes codes = {};
  read_allocation_l1(p.reader, allocation, p.params);
  const uint64_t before = p.bits();
  read_scale_factors_l1(p.reader, allocation, sf, p.params);
  // Two 6-bit indices: above the bound the channels share allocation and codes but keep their own
  // scale factors.
  EXPECT_EQ(p.bits() - before, 12u);
  EXPECT_EQ(sf[0][0][10], 17);
  EXPECT_EQ(sf[1][0][10], 42);
  for (int t = 0; t < 12; ++t) {
    // 999 does not fit in 6 bits, so it cannot come from the stream, and any write to channel 1
    // would show.
    codes[1][0][10] = 999;
    const uint64_t start = p.bits();
    read_sample_codes_l1(p.reader, codes, allocation, p.params);
    EXPECT_EQ(p.bits() - start, 6u);
    EXPECT_EQ(codes[0][0][10], t * 5);
    EXPECT_EQ(codes[1][0][10], 999);  // channel 1 shares channel 0's code
  }
}

TEST(ReadScaleFactors, Layer2ScfsiPatterns) {
  // Mono, table 3 (32 kHz, 48 kbps): subbands 0..3 with scfsi 0..3.
  FrameContent f;
  f.header = make_header(2, 3, 0, 2, 2);
  struct Case {
    int scfsi;
    int reads;
    // The values follow the sharing that scfsi stands for: 0 sends all three, 1 shares the first
    // two, 2 sends one for all, 3 shares the last two.
    int parts[3];
  } cases[] = {
      {0, 3, {10, 20, 30}}, {1, 2, {10, 10, 20}}, {2, 1, {10, 10, 10}}, {3, 2, {10, 20, 20}}};
  for (int sb = 0; sb < 4; ++sb) {
    f.allocation[0][sb] = 1;
    f.scfsi[0][sb] = static_cast<uint8_t>(cases[sb].scfsi);
    for (int part = 0; part < 3; ++part) f.sf_index[0][part][sb] = cases[sb].parts[part];
  }
  BitString s;
  put_frame(s, f);
  Parsed p(s);
  Allocation allocation = {};
  Scfsi scfsi = {};
  ScaleFactorIndex sf = {};
  read_allocation_l2(p.reader, allocation, p.params);
  const uint64_t before = p.bits();
  read_scale_factors_l2(p.reader, scfsi, allocation, sf, p.params);
  // Four 2-bit scfsi fields and eight 6-bit indices: 8 + 48 = 56 bits.
  EXPECT_EQ(p.bits() - before, 4u * 2 + (3 + 2 + 1 + 2) * 6);
  for (int sb = 0; sb < 4; ++sb) {
    EXPECT_EQ(scfsi[0][sb], cases[sb].scfsi);
    for (int part = 0; part < 3; ++part)
      EXPECT_EQ(sf[0][part][sb], cases[sb].parts[part]) << "scfsi " << cases[sb].scfsi;
  }
}

TEST(ReadSampleCodes, Layer2GroupedAndSeparateCodes) {
  // Table 0 (48 kHz, 192 kbps stereo), subband 3: allocation 1 is class 1 (3 levels, one 5-bit
  // code), 3 is class 3 (7 levels, three 3-bit codes), 4 is class 4 (9 levels, one 10-bit code).
  struct Case {
    int allocation;
    uint64_t bits;
    bool grouped;
  } cases[] = {{1, 5, true}, {3, 9, false}, {4, 10, true}, {15, 48, false}};
  for (const Case& c : cases) {
    FrameContent f;
    // Mode 3 is mono, so the bits measured below belong to one channel's subband 3.
    f.header = make_header(2, 3, 0, 10, 1);
    f.allocation[0][3] = static_cast<uint8_t>(c.allocation);
    // 26 is the largest code for three grouped 3-level samples: 2 + 3 * 2 + 9 * 2.
    f.codes[0][0][0][3] = c.grouped ? 26 : 5;
    f.codes[0][0][1][3] = 6;
    f.codes[0][0][2][3] = 7;
    BitString s;
    put_frame(s, f);
    Parsed p(s);
    Allocation allocation = {};
    Scfsi scfsi = {};
    ScaleFactorIndex sf = {};
    SampleCodes codes = {};
    read_allocation_l2(p.reader, allocation, p.params);
    read_scale_factors_l2(p.reader, scfsi, allocation, sf, p.params);
    const uint64_t before = p.bits();
    reference::read_sample_codes_l2(p.reader, codes, allocation, p.params);
    EXPECT_EQ(p.bits() - before, c.bits) << "allocation " << c.allocation;
    EXPECT_EQ(codes[0][0][3], c.grouped ? 26 : 5);
    // A grouped code fills only the first slot; the other two stay zero although the content holds
    // 6 and 7.
    EXPECT_EQ(codes[0][1][3], c.grouped ? 0 : 6);
    EXPECT_EQ(codes[0][2][3], c.grouped ? 0 : 7);
  }
}

// Random frames of both layers and every mode: every field read back as written, the CRC of
// the parsed fields equals the transmitted word, and the parser consumes exactly the bits the
// frame holds.
TEST(FrameParser, RandomFramesRoundTrip) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    FrameContent f;
    f.header = make_header(1 + trial % 2, rng() % 4, rng() % 4, rng() % 16, rng() % 4);
    f.header.has_crc = 1;
    format::CodingParams params = params_of(f.header);
    const bool l1 = f.header.layer == 1;
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < 32; ++sb) {
        const int nbal = l1 ? 4 : (*params.alloc_bytes)[sb][0];
        f.allocation[ch][sb] = static_cast<uint8_t>(rng() & ((1u << nbal) - 1));
        f.scfsi[ch][sb] = static_cast<uint8_t>(rng() & 3);
        for (int part = 0; part < 3; ++part) f.sf_index[ch][part][sb] = rng() & 63;
        for (auto& t : f.codes)
          for (int i = 0; i < 3; ++i) {
            int bits = 16;
            if (l1) {
              bits = f.allocation[ch][sb] + 1;
            } else {
              // For allocation 0 this picks up the field width instead of a class, but such a band
              // has no codes and is skipped in the comparison below.
              const int cls = (*params.alloc_bytes)[sb][f.allocation[ch][sb]];
              bits = format::CLASS_CODE_BITS[cls];
            }
            t[ch][i][sb] = static_cast<uint16_t>(rng() & ((1u << bits) - 1));
          }
      }
    // Mono has no second channel, so its random allocations are cleared and none of its bands
    // count as coded.
    if (params.channels == 1)
      for (int sb = 0; sb < 32; ++sb) f.allocation[1][sb] = 0;
    BitString s;
    put_frame(s, f, false);
    // Taken before the extra syncword is added, so that it measures this frame alone.
    const uint64_t frame_bits = s.bits;
    s.put(0xFFF, 12);  // the next frame's syncword
    Parsed p(s);
    const uint32_t crc_word = read_crc_word(p.reader);
    Allocation allocation = {};
    Scfsi scfsi = {};
    ScaleFactorIndex sf = {};
    SampleCodes codes = {};
    if (l1) {
      read_allocation_l1(p.reader, allocation, p.params);
      read_scale_factors_l1(p.reader, allocation, sf, p.params);
      ASSERT_EQ(format::frame_crc_l1(p.params, allocation), crc_word) << trial;
    } else {
      read_allocation_l2(p.reader, allocation, p.params);
      read_scale_factors_l2(p.reader, scfsi, allocation, sf, p.params);
      ASSERT_EQ(format::frame_crc_l2(p.params, allocation, scfsi), crc_word) << trial;
    }
    const int limit = l1 ? 32 : p.params.sblimit;
    // `codes` holds a single round, so it must be compared with f.codes[t] before the next read
    // overwrites it.
    for (int t = 0; t < 12; ++t) {
      if (l1)
        read_sample_codes_l1(p.reader, codes, allocation, p.params);
      else
        reference::read_sample_codes_l2(p.reader, codes, allocation, p.params);
      for (int ch = 0; ch < p.params.channels; ++ch)
        for (int sb = 0; sb < limit; ++sb) {
          if (allocation[ch][sb] == 0 || (ch == 1 && sb >= p.params.bound)) continue;
          const int cls = l1 ? 0 : (*p.params.alloc_bytes)[sb][allocation[ch][sb]];
          const int n = l1 || format::CLASS_GROUP[cls] ? 1 : 3;
          for (int i = 0; i < n; ++i)
            ASSERT_EQ(codes[ch][i][sb], f.codes[t][ch][i][sb]) << trial << " " << ch << " " << sb;
        }
    }
    // The subtraction is unsigned: reading past the frame wraps to a huge number and fails the
    // check as well.
    EXPECT_LE(frame_bits - p.bits(), 7u) << trial;  // only the alignment bits are left
    // Starting from the alignment bits, the search must reach the appended syncword without
    // running out of input.
    EXPECT_EQ(reference::find_sync(p.reader), 1) << trial;
    EXPECT_FALSE(p.reader.at_end) << trial;
  }
}
