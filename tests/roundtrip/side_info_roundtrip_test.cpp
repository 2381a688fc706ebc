// The encoder's writer and the decoder's parser agree on the header and side information field
// by field, and both spend exactly the bits the frame layout gives.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decoder/bit_reader.h"
#include "decoder/frame_parser.h"
#include "encoder/bit_writer.h"
#include "encoder/payload_writer.h"
#include "format/crc.h"
#include "frame_fields.h"
#include "reference/find_sync.h"
#include "stream_io.h"
#include "test_support.h"

using namespace frame_fields;

namespace {

// Each table row fixes a header, seeded random values fill the rest, and one frame's leading
// fields go through the encoder's writer into a string and back through the decoder's parser. A
// separate layout pass runs first, because it both gives an independent bit count and settles the
// shared values the CRC and the writer then use. Fields have no markers between them, so writer
// and parser must take them in the same order: header, CRC word if present, allocation, then scale
// factors. Audio samples are left out.
struct Case {
  const char* name;
  int layer, mode, mode_extension, bitrate_index, sampling_frequency, has_crc;
};

// Writes header, CRC word and side information of `f` with the encoder; returns the bits written.
uint32_t encode_side_info(std::string& out, FrameContent& f, uint32_t crc) {
  format::CodingParams p = params_of(f.header);
  encoder::SfIndex sf_index;
  for (int ch = 0; ch < 2; ++ch)
    for (int part = 0; part < 3; ++part)
      for (int sb = 0; sb < 32; ++sb) sf_index[ch][part][sb] = f.sf_index[ch][part][sb];
  encoder::BitWriter w;
  stream_io::start_string_writer(w, out);
  // The CRC word sits between header and allocation; with has_crc at 0 the `crc` argument is
  // ignored.
  encoder::write_frame_header(p, w);
  if (f.header.has_crc) encoder::write_crc_word(crc, w);
  if (f.header.layer == 1) {
    encoder::write_allocation_l1(f.allocation, p, w);
    encoder::write_scale_factors_l1(sf_index, f.allocation, p, w);
  } else {
    encoder::write_allocation_l2(f.allocation, p, w);
    encoder::write_scale_factors_l2(f.allocation, f.scfsi, sf_index, p, w);
  }
  // Counted before closing, so the total covers only the fields written above.
  const uint32_t bits = encoder::bits_written(w);
  encoder::close_bit_writer(w);
  return bits;
}

}  // namespace

TEST(SideInfoRoundTrip, EncoderFieldsParseBackInTheDecoder) {
  // In the Layer II rows, bit rate per channel and sampling rate pick the allocation table: index
  // 10 is 192 kbps, 96 per channel in stereo, which gives table 0 at 48 kHz (code 1) and table 1
  // at 44.1 kHz (code 0).
  const Case cases[] = {
      {"layer I mono", 1, 3, 0, 14, 0, 0},
      {"layer I stereo", 1, 0, 0, 14, 1, 1},
      {"layer I joint bound 8", 1, 1, 1, 12, 2, 1},
      {"layer I dual", 1, 2, 0, 10, 0, 0},
      {"layer II table 0 stereo", 2, 0, 0, 10, 1, 1},
      {"layer II table 1 joint bound 8", 2, 1, 1, 10, 0, 0},
      {"layer II table 2 joint bound 12", 2, 1, 2, 6, 1, 1},
      {"layer II table 3 mono", 2, 3, 0, 2, 2, 1},
  };
  // The fixed seed repeats the same values on every run; the cases share one generator, so adding
  // or moving a row changes the values of those after it.
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameContent f;
    format::FrameHeader& h = f.header;
    h.layer = c.layer;
    h.mode = c.mode;
    h.mode_extension = c.mode_extension;
    h.bitrate_index = c.bitrate_index;
    h.sampling_frequency = c.sampling_frequency;
    h.has_crc = c.has_crc;
    // The masks keep each value within its field: one bit for the flags, two for emphasis.
    h.padding_bit = rng() & 1;
    h.copyright = rng() & 1;
    h.original = rng() & 1;
    h.emphasis = rng() & 3;
    fill_random(f, rng, 0, 63, 0);
    const format::CodingParams expected_params = params_of(h);
    // Laying the fields out shares the joint bands' allocation and the parts each scfsi joins,
    // as the encoder's own stages leave them.
    BitString layout;
    Writer layout_writer{layout};
    side_info_layout(layout_writer, f, expected_params);
    const uint64_t expected_bits =
        format::HEADER_LEN + (h.has_crc ? format::CRC_LEN : 0) + layout.bits;
    const uint32_t crc = c.layer == 1
                             ? format::frame_crc_l1(expected_params, f.allocation)
                             : format::frame_crc_l2(expected_params, f.allocation, f.scfsi);

    std::string bytes;
    EXPECT_EQ(encode_side_info(bytes, f, crc), expected_bits);

    decoder::BitReader r;
    stream_io::start_string_reader(r, bytes);
    ASSERT_EQ(reference::find_sync(r), 1);
    format::FrameHeader got;
    format::CodingParams p;
    // The parser fills `got` through this pointer, so it has to be set before the header is read.
    p.frame_header = &got;
    decoder::read_frame_header(r, p);
    EXPECT_EQ(got.id, 1);
    EXPECT_EQ(got.layer, h.layer);
    EXPECT_EQ(got.has_crc, h.has_crc);
    EXPECT_EQ(got.bitrate_index, h.bitrate_index);
    EXPECT_EQ(got.sampling_frequency, h.sampling_frequency);
    EXPECT_EQ(got.padding_bit, h.padding_bit);
    EXPECT_EQ(got.private_bit, h.private_bit);
    EXPECT_EQ(got.mode, h.mode);
    EXPECT_EQ(got.mode_extension, h.mode_extension);
    EXPECT_EQ(got.copyright, h.copyright);
    EXPECT_EQ(got.original, h.original);
    EXPECT_EQ(got.emphasis, h.emphasis);
    // Reading a CRC word that was not sent would take allocation bits and shift every later field.
    if (got.has_crc) {
      EXPECT_EQ(decoder::read_crc_word(r), crc);
    }
    format::Allocation allocation = {};
    format::Scfsi scfsi = {};
    decoder::ScaleFactorIndex sf_index = {};
    if (c.layer == 1) {
      decoder::read_allocation_l1(r, allocation, p);
      decoder::read_scale_factors_l1(r, allocation, sf_index, p);
    } else {
      decoder::read_allocation_l2(r, allocation, p);
      decoder::read_scale_factors_l2(r, scfsi, allocation, sf_index, p);
    }
    // Equality here shows the parser neither left side information unread nor ran past it, even
    // where the values happen to match.
    EXPECT_EQ(r.bits_read, expected_bits);
    // Layer II codes only the bands below its table's limit, 12 of 32 in the table 3 case; the
    // limit comes from the parser's own parameters.
    const int limit = c.layer == 1 ? 32 : p.sblimit;
    int coded = 0;
    for (int ch = 0; ch < p.channels; ++ch)
      for (int sb = 0; sb < limit; ++sb) {
        ASSERT_EQ(allocation[ch][sb], f.allocation[ch][sb]) << "ch " << ch << " sb " << sb;
        // A band with allocation 0 sends no scfsi or scale factors, so the random source values
        // have nothing to match.
        if (allocation[ch][sb] == 0) continue;
        ++coded;
        if (c.layer == 2) {
          ASSERT_EQ(scfsi[ch][sb], f.scfsi[ch][sb]) << "ch " << ch << " sb " << sb;
        }
        for (int part = 0; part < (c.layer == 1 ? 1 : 3); ++part)
          ASSERT_EQ(sf_index[ch][part][sb], f.sf_index[ch][part][sb])
              << "ch " << ch << " part " << part << " sb " << sb;
      }
    // Keeps the case from passing with every band skipped.
    EXPECT_GT(coded, 0);
  }
}
