/*
 * Checks how a frame header's fields turn into coding parameters, rates and frame lengths, with
 * expected values written out as numbers. Most tests build a FrameHeader by hand, and those about
 * allocation put its address in a CodingParams before calling derive_frame_params, which fills in
 * the table, sblimit and bound from it. Others call the rate, length and validity functions
 * directly, or unpack a 32-bit header word. The allocation tables are also checked entry by entry,
 * and the encoder's form is compared with the decoder's byte form.
 */
#include "format/frame_header.h"

#include <gtest/gtest.h>

#include "format/alloc_tables.h"

using namespace format;

namespace {

struct TableCase {
  int layer, bitrate_index, sampling_frequency, mode, mode_extension;
  int table, sblimit, bound;
};

// Turns the pointer in p back into a table number by comparing addresses, so it relies on
// load_alloc_tables() returning the same storage on each call. A pointer to a copy of a table
// would give -1.
int table_of(const CodingParams& p) {
  for (int t = 0; t < ALLOC_TABLE_COUNT; ++t)
    if (p.alloc_table == &load_alloc_tables()[t]) return t;
  return -1;
}

}  // namespace

TEST(DeriveFrameParams, TableSblimitAndBound) {
  // In the Layer II rows sblimit goes with the table: 27, 30, 8 and 12 for tables 0 to 3. Free
  // format, index 0, gets the same small tables as the low bitrates.
  const TableCase cases[] = {
      {2, 10, 0, MODE_STEREO, 0, 1, 30, 30},  // 192 kbps stereo 44.1: 96 per channel
      {2, 10, 1, MODE_STEREO, 0, 0, 27, 27},  // same at 48 kHz
      {2, 2, 1, MODE_SINGLE, 0, 2, 8, 8},     // 48 kbps mono 48 kHz
      {2, 2, 2, MODE_SINGLE, 0, 3, 12, 12},   // 48 kbps mono 32 kHz
      {2, 8, 2, MODE_STEREO, 0, 0, 27, 27},   // 128 kbps stereo 32 kHz: 64 per channel
      {2, 6, 0, MODE_JOINT, 2, 2, 8, 12},     // 96 kbps joint: 48 per channel
      {2, 0, 0, MODE_STEREO, 0, 2, 8, 8},     // free format
      {2, 0, 2, MODE_STEREO, 0, 3, 12, 12},  {2, 4, 0, MODE_SINGLE, 0, 0, 27, 27},  // 64 mono
      {2, 7, 0, MODE_STEREO, 0, 0, 27, 27},   // 112 stereo 44.1: 56 per channel
      {2, 14, 0, MODE_SINGLE, 0, 1, 30, 30},  // 384 mono 44.1
      {2, 14, 1, MODE_SINGLE, 0, 0, 27, 27},  // 384 mono 48
      {1, 14, 0, MODE_JOINT, 1, -1, 32, 8},  {1, 14, 0, MODE_DUAL, 3, -1, 32, 32},
  };
  for (TableCase c : cases) {
    FrameHeader h;
    h.layer = c.layer;
    h.bitrate_index = c.bitrate_index;
    h.sampling_frequency = c.sampling_frequency;
    h.mode = c.mode;
    h.mode_extension = c.mode_extension;
    CodingParams p;
    p.frame_header = &h;
    derive_frame_params(p);
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " index " << c.bitrate_index << " fs "
                                    << c.sampling_frequency << " mode " << c.mode);
    EXPECT_EQ(p.channels, c.mode == MODE_SINGLE ? 1 : 2);
    EXPECT_EQ(p.requested_mode, c.mode);
    if (c.layer == 2) {
      EXPECT_EQ(table_of(p), c.table);
      EXPECT_EQ(p.sblimit, c.sblimit);
      // Only joint stereo has a bound of its own. The 96 kbps joint row expects 12 although its
      // sblimit is 8; in other modes the bound equals sblimit.
      EXPECT_EQ(p.bound, c.mode == MODE_JOINT ? c.bound : p.sblimit);
    } else {
      EXPECT_EQ(p.sblimit, c.sblimit);
      EXPECT_EQ(p.bound, c.bound);
    }
  }
}

TEST(DeriveFrameParams, PerChannelBitrateClasses) {
  // Per-channel kbps -> table at 44.1, 48, 32 kHz.
  const int rows[][4] = {{32, 2, 2, 3}, {48, 2, 2, 3}, {56, 0, 0, 0},  {64, 0, 0, 0},
                         {80, 0, 0, 0}, {96, 1, 0, 1}, {192, 1, 0, 1}, {384, 1, 0, 1}};
  // The mode is single channel, so the frame's bitrate is also the bitrate per channel. The search
  // for its index has no end check: a row whose first number is missing from BITRATE_KBPS[1] would
  // run past the table.
  for (const auto& row : rows) {
    int index = 0;
    while (BITRATE_KBPS[1][index] != row[0]) ++index;
    for (int fs = 0; fs < 3; ++fs) {
      FrameHeader h;
      h.layer = 2;
      h.bitrate_index = index;
      h.sampling_frequency = fs;
      h.mode = MODE_SINGLE;
      CodingParams p;
      p.frame_header = &h;
      derive_frame_params(p);
      EXPECT_EQ(table_of(p), row[fs + 1]) << row[0] << " kbps, fs " << fs;
    }
  }
}

// 48 kbps joint is 24 per channel, which selects the 8-subband table, while extension 2 puts the
// bound at 12. The bound is not cut down to sblimit, so code looping up to it also meets subbands
// without an allocation.
TEST(DeriveFrameParams, JointBoundBeyondSblimit) {
  FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 2;  // 48 kbps
  h.sampling_frequency = 1;
  h.mode = MODE_JOINT;
  h.mode_extension = 2;
  CodingParams p;
  p.frame_header = &h;
  derive_frame_params(p);
  EXPECT_EQ(p.sblimit, 8);
  EXPECT_EQ(p.bound, 12);
  EXPECT_EQ((*p.alloc_bytes)[12][0], 0);  // rows past sblimit read no bits
}

TEST(DeriveFrameParams, OutOfRangeFieldsStayInTables) {
  // These are the values the header's bit fields can take, with layer 4 standing for layer code
  // 00. Derivation must keep its limits within 32 subbands even for headers that is_valid_header
  // rejects.
  for (int layer = 1; layer <= 4; ++layer)
    for (int index = 0; index < 16; ++index)
      for (int fs = 0; fs < 4; ++fs)
        for (int mode = 0; mode < 4; ++mode)
          for (int ext = 0; ext < 4; ++ext) {
            FrameHeader h;
            h.layer = layer;
            h.bitrate_index = index;
            h.sampling_frequency = fs;
            h.mode = mode;
            h.mode_extension = ext;
            CodingParams p;
            p.frame_header = &h;
            derive_frame_params(p);
            EXPECT_LE(p.sblimit, 32);
            EXPECT_LE(p.bound, 32);
            EXPECT_GE(p.bound, 0);
          }
  FrameHeader h;
  h.layer = 2;
  h.bitrate_index = 15;
  EXPECT_EQ(bitrate_kbps(h), 0);
  h.layer = 4;
  h.bitrate_index = 3;
  EXPECT_EQ(bitrate_kbps(h), 0);
  h.sampling_frequency = 3;
  EXPECT_EQ(sample_rate_hz(h), 0);
  EXPECT_EQ(sample_rate_khz(h), 0.0);
}

TEST(AllocTables, ExpandedEntries) {
  const AllocTable& t0 = load_alloc_tables()[0];
  const AllocEntry e = t0.entry[3][4];
  EXPECT_EQ(e.levels, 9);
  EXPECT_EQ(e.code_bits, 10);
  // Three 9-level samples share one code: 9 * 9 * 9 = 729 values fit in 10 bits, where three
  // separate 4-bit codes would take 12.
  EXPECT_EQ(e.codes_per_triplet, 1);
  EXPECT_EQ(e.quant_class, 3);
  // Index 0 means no samples, so its code_bits holds the width of the subband's allocation field
  // instead.
  EXPECT_EQ(t0.entry[3][0].code_bits, 4);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(t0.entry[27][k].levels, 0);
    EXPECT_EQ(t0.entry[27][k].code_bits, 0);
  }
  // Table 0, subband 0: index 15 is the 65535-level quantizer; 23-26 have nbal 2.
  EXPECT_EQ(t0.entry[0][15].levels, 65535);
  EXPECT_EQ(t0.entry[0][15].code_bits, 16);
  EXPECT_EQ(t0.entry[26][0].code_bits, 2);
  EXPECT_EQ(t0.entry[26][3].levels, 65535);
  // A 2-bit allocation field reaches indices 0 to 3 only, so the entries from 4 on stay zero.
  EXPECT_EQ(t0.entry[26][4].levels, 0);
  EXPECT_EQ(load_alloc_tables()[1].entry[29][0].code_bits, 2);
  EXPECT_EQ(load_alloc_tables()[2].entry[1][3].levels, 9);
  EXPECT_EQ(load_alloc_tables()[3].entry[11][7].levels, 127);
  EXPECT_EQ(load_alloc_tables()[3].entry[12][0].code_bits, 0);
}

TEST(AllocTables, DecoderFormMatchesEncoderForm) {
  for (int t = 0; t < ALLOC_TABLE_COUNT; ++t) {
    const AllocTable& enc = load_alloc_tables()[t];
    const AllocBytes& dec = alloc_bytes(t);
    for (int sb = 0; sb < 32; ++sb) {
      EXPECT_EQ(dec[sb][0], enc.entry[sb][0].code_bits) << t << " " << sb;
      for (int k = 1; k < 16; ++k) {
        const AllocEntry& e = enc.entry[sb][k];
        // The decoder's byte is the quantizer class plus one, which leaves 0 free for an index
        // without a quantizer. The 9-level entry of class 3 is therefore stored as 4, and the
        // CLASS_ arrays are indexed by that shifted number.
        const int cls = e.levels ? e.quant_class + 1 : 0;
        EXPECT_EQ(dec[sb][k], cls) << t << " " << sb << " " << k;
        if (cls) {
          EXPECT_EQ(CLASS_CODE_BITS[cls], e.code_bits);
          EXPECT_EQ(CLASS_GROUP[cls] ? 1 : 3, e.codes_per_triplet);
        }
      }
    }
  }
}

namespace {

// Fields not passed here, such as mode, keep FrameHeader's defaults. All parameters are ints, so
// swapped arguments compile without complaint.
FrameHeader header_of(int id, int layer, int bitrate_index, int sampling_frequency, int padding) {
  FrameHeader h;
  h.id = id;
  h.layer = layer;
  h.bitrate_index = bitrate_index;
  h.sampling_frequency = sampling_frequency;
  h.padding_bit = padding;
  return h;
}

}  // namespace

TEST(LowSamplingFrequencies, RatesAndBitratesByIndex) {
  // The lists start at bitrate index 1, hence i - 1 below. Layers II and III share the second
  // list.
  const int l1[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
  const int l2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  for (int i = 1; i <= 14; ++i) {
    EXPECT_EQ(bitrate_kbps(header_of(ID_LSF, 1, i, 0, 0)), l1[i - 1]) << i;
    EXPECT_EQ(bitrate_kbps(header_of(ID_LSF, 2, i, 0, 0)), l2[i - 1]) << i;
    EXPECT_EQ(bitrate_kbps(header_of(ID_LSF, 3, i, 0, 0)), l2[i - 1]) << i;
  }
  // Half the MPEG-1 rates in the same order; the reserved index 3 gives 0.
  const int hz[] = {22050, 24000, 16000, 0};
  for (int fs = 0; fs < 4; ++fs) {
    EXPECT_EQ(sample_rate_hz(header_of(ID_LSF, 2, 1, fs, 0)), hz[fs]);
    EXPECT_EQ(sample_rate_khz(header_of(ID_LSF, 2, 1, fs, 0)), hz[fs] / 1000.0);
  }
  EXPECT_EQ(sample_rate_hz(header_of(ID_MPEG1, 2, 1, 0, 0)), 44100);
  EXPECT_EQ(bitrate_kbps(header_of(ID_MPEG1, 2, 1, 0, 0)), 32);
}

TEST(FrameLength, EveryLowRateBitrateIndex) {
  // Bytes by bitrate index 1..14, without padding.
  struct Row {
    int layer, sampling_frequency, bytes[14];
  };
  const Row rows[] = {
      {1, 0, {68, 104, 120, 136, 172, 208, 240, 276, 312, 348, 380, 416, 484, 556}},
      {1, 2, {96, 144, 168, 192, 240, 288, 336, 384, 432, 480, 528, 576, 672, 768}},
      {2, 0, {52, 104, 156, 208, 261, 313, 365, 417, 522, 626, 731, 835, 940, 1044}},
      {2, 1, {48, 96, 144, 192, 240, 288, 336, 384, 480, 576, 672, 768, 864, 960}},
      {2, 2, {72, 144, 216, 288, 360, 432, 504, 576, 720, 864, 1008, 1152, 1296, 1440}},
      {3, 1, {24, 48, 72, 96, 120, 144, 168, 192, 240, 288, 336, 384, 432, 480}},
  };
  for (const Row& row : rows)
    for (int i = 1; i <= 14; ++i) {
      SCOPED_TRACE(testing::Message()
                   << "layer " << row.layer << " fs " << row.sampling_frequency << " index " << i);
      EXPECT_EQ(frame_length_bytes(header_of(ID_LSF, row.layer, i, row.sampling_frequency, 0)),
                row.bytes[i - 1]);
      // The padding slot: 4 bytes in Layer I, 1 byte otherwise.
      EXPECT_EQ(frame_length_bytes(header_of(ID_LSF, row.layer, i, row.sampling_frequency, 1)),
                row.bytes[i - 1] + (row.layer == 1 ? 4 : 1));
    }
}

TEST(FrameLength, MpegOneFrames) {
  EXPECT_EQ(frame_length_bytes(header_of(ID_MPEG1, 2, 10, 0, 0)), 626);  // 192 kbps, 44.1 kHz
  EXPECT_EQ(frame_length_bytes(header_of(ID_MPEG1, 2, 10, 0, 1)), 627);
  EXPECT_EQ(frame_length_bytes(header_of(ID_MPEG1, 1, 12, 1, 0)), 384);         // 384 kbps, 48 kHz
  EXPECT_EQ(frame_length_bytes(header_of(ID_MPEG1, 1, 1, 0, 1)), 4 * (8 + 1));  // 32 kbps, 44.1
  // MPEG-1 Layer III uses the factor 144, not the 72 of the low rates: 144 * 128000 / 44100 rounds
  // down to 417.
  EXPECT_EQ(frame_length_bytes(header_of(ID_MPEG1, 3, 9, 0, 0)), 417);    // 128 kbps, 44.1 kHz
  EXPECT_EQ(frame_length_bytes(header_of(ID_MPEG1, 2, 14, 2, 0)), 1728);  // 384 kbps, 32 kHz
}

TEST(ValidHeader, ReservedFieldsAndWhatStaysValid) {
  EXPECT_TRUE(is_valid_header(header_of(ID_MPEG1, 2, 10, 0, 0)));
  EXPECT_TRUE(is_valid_header(header_of(ID_LSF, 1, 1, 2, 1)));
  EXPECT_TRUE(is_valid_header(header_of(ID_MPEG1, 3, 14, 1, 0)));
  EXPECT_FALSE(is_valid_header(header_of(ID_MPEG1, 4, 10, 0, 0)));  // layer code 00
  EXPECT_FALSE(is_valid_header(header_of(ID_MPEG1, 2, 0, 0, 0)));   // free format
  EXPECT_FALSE(is_valid_header(header_of(ID_MPEG1, 2, 15, 0, 0)));
  EXPECT_FALSE(is_valid_header(header_of(ID_LSF, 2, 5, 3, 0)));  // reserved rate
  FrameHeader odd = header_of(ID_MPEG1, 2, 1, 0, 0);  // 32 kbps stereo: MPEG-1 forbids the pair
  odd.emphasis = 2;
  odd.private_bit = 1;
  EXPECT_TRUE(is_valid_header(odd));
  // Length 0 means that no length can be computed. The last header has a sample rate of 0, so this
  // case must be caught before dividing by the rate.
  for (const FrameHeader& h : {header_of(ID_MPEG1, 4, 10, 0, 0), header_of(ID_MPEG1, 2, 0, 0, 0),
                               header_of(ID_MPEG1, 2, 15, 0, 0), header_of(ID_MPEG1, 2, 5, 3, 0)})
    EXPECT_EQ(frame_length_bytes(h), 0);
}

TEST(UnpackHeader, FieldsInStreamOrder) {
  // All twelve top bits must be set; eleven, as in 0xFFE, are not enough.
  EXPECT_TRUE(has_syncword(0xFFF00000u));
  EXPECT_FALSE(has_syncword(0xFFE00000u));
  // id 0, Layer II, protected, index 9, 24 kHz, padding, private, joint, ext 2, c, o, emph 3.
  const FrameHeader h =
      unpack_header(0xFFF00000u | 0u << 19 | 2u << 17 | 0u << 16 | 9u << 12 | 1u << 10 | 1u << 9 |
                    1u << 8 | 1u << 6 | 2u << 4 | 1u << 3 | 1u << 2 | 3u);
  EXPECT_EQ(h.id, 0);
  EXPECT_EQ(h.layer, 2);
  // The protection bit is inverted: 0 in the stream means that a CRC follows.
  EXPECT_EQ(h.has_crc, 1);
  EXPECT_EQ(h.bitrate_index, 9);
  EXPECT_EQ(h.sampling_frequency, 1);
  EXPECT_EQ(h.padding_bit, 1);
  EXPECT_EQ(h.private_bit, 1);
  EXPECT_EQ(h.mode, MODE_JOINT);
  EXPECT_EQ(h.mode_extension, 2);
  EXPECT_EQ(h.copyright, 1);
  EXPECT_EQ(h.original, 1);
  EXPECT_EQ(h.emphasis, 3);
  EXPECT_EQ(unpack_header(0xFFF80000u).layer, 4);  // layer code 00
  EXPECT_EQ(unpack_header(0xFFFF0000u).has_crc, 0);
}

TEST(AllocTables, LowSamplingFrequencyTable) {
  // Every bitrate and mode of an id 0 Layer II frame takes the one table, sblimit 30.
  for (int index = 0; index < 16; ++index)
    for (int mode = 0; mode < 4; ++mode) {
      // index % 3 runs through the three usable rates and leaves out the reserved one.
      FrameHeader h = header_of(ID_LSF, 2, index, index % 3, 0);
      h.mode = mode;
      CodingParams p;
      p.frame_header = &h;
      derive_frame_params(p);
      EXPECT_EQ(table_of(p), ALLOC_TABLE_LSF) << index << " " << mode;
      EXPECT_EQ(p.sblimit, 30);
    }
  const AllocTable& t = load_alloc_tables()[ALLOC_TABLE_LSF];
  const int low[] = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
  const int mid[] = {3, 5, 9, 15, 31, 63, 127};
  const int high[] = {3, 5, 9};
  for (int sb = 0; sb < 32; ++sb) {
    // Width of the allocation field: 4 bits up to subband 3, 3 bits up to 10, 2 bits up to 29, and
    // none for the last two.
    const int nbal = sb < 4 ? 4 : sb < 11 ? 3 : sb < 30 ? 2 : 0;
    const int* levels = sb < 4 ? low : sb < 11 ? mid : high;
    EXPECT_EQ(t.entry[sb][0].code_bits, nbal) << sb;
    // Indices the field cannot express must have 0 levels, and the k < (1 << nbal) test also keeps
    // levels[k - 1] inside its list. With 3 bits k stops at 7, the last of mid; with 0 bits no
    // list is read.
    for (int k = 1; k < 16; ++k)
      EXPECT_EQ(t.entry[sb][k].levels, k < (1 << nbal) ? levels[k - 1] : 0) << sb << " " << k;
  }
  EXPECT_EQ(t.entry[4][3].code_bits, 10);  // 9 levels: grouped, as in MPEG-1
  EXPECT_EQ(t.entry[4][3].codes_per_triplet, 1);
  // 16383 is 2^14 - 1, so a single sample takes 14 bits.
  EXPECT_EQ(t.entry[0][15].code_bits, 14);
}
