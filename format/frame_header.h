// MPEG-1 audio Layer I/II frame header, coding tables and the values derived from a header.
#pragma once

#include <cstdint>

namespace format {

struct AllocTable;

// The twelve header fields after the syncword, as held in memory. `layer` is the layer number
// (4 - layer code, so a decoder may see 3 or 4); `has_crc` is the inverse of the protection bit.
struct FrameHeader {
  int32_t id = 1;
  int32_t layer = 0;
  int32_t has_crc = 0;
  int32_t bitrate_index = 0;
  int32_t sampling_frequency = 0;
  int32_t padding_bit = 0;
  int32_t private_bit = 0;
  int32_t mode = 0;
  int32_t mode_extension = 0;
  int32_t copyright = 0;
  int32_t original = 0;
  int32_t emphasis = 0;
};

// Widths in bits of the header fields, in stream order; writer and reader share them.
inline constexpr uint32_t SYNCWORD = 0xFFF;
inline constexpr int SYNC_LEN = 12;
inline constexpr int ID_LEN = 1;
inline constexpr int LAYER_LEN = 2;
inline constexpr int PROTECTION_LEN = 1;
inline constexpr int BITRATE_INDEX_LEN = 4;
inline constexpr int SAMPLING_FREQUENCY_LEN = 2;
inline constexpr int PADDING_LEN = 1;
inline constexpr int PRIVATE_LEN = 1;
inline constexpr int MODE_LEN = 2;
inline constexpr int MODE_EXTENSION_LEN = 2;
inline constexpr int COPYRIGHT_LEN = 1;
inline constexpr int ORIGINAL_LEN = 1;
inline constexpr int EMPHASIS_LEN = 2;
inline constexpr int CRC_LEN = 16;
inline constexpr int HEADER_LEN = SYNC_LEN + ID_LEN + LAYER_LEN + PROTECTION_LEN +
                                  BITRATE_INDEX_LEN + SAMPLING_FREQUENCY_LEN + PADDING_LEN +
                                  PRIVATE_LEN + MODE_LEN + MODE_EXTENSION_LEN + COPYRIGHT_LEN +
                                  ORIGINAL_LEN + EMPHASIS_LEN;

// Widths of the side information; a Layer II allocation field is nbal bits of its table.
inline constexpr int ALLOC_LEN_L1 = 4;
inline constexpr int SCFSI_LEN = 2;
inline constexpr int SCALE_FACTOR_LEN = 6;

// The Layer II scale factors a subband carries by its scfsi: `count` of them, for the parts in
// `sent_parts` in stream order; part p takes the value sent for part_source[p].
struct ScfsiLayout {
  int count;
  int sent_parts[3];
  int part_source[3];
};
inline constexpr ScfsiLayout SCFSI_LAYOUT[4] = {
    {3, {0, 1, 2}, {0, 1, 2}},
    {2, {0, 2}, {0, 0, 2}},
    {1, {0}, {0, 0, 0}},
    {2, {0, 2}, {0, 2, 2}},
};

inline constexpr int MODE_STEREO = 0;
inline constexpr int MODE_JOINT = 1;
inline constexpr int MODE_DUAL = 2;
inline constexpr int MODE_SINGLE = 3;

inline constexpr int MAX_CHANNELS = 2;
inline constexpr int SUBBANDS = 32;
inline constexpr int SAMPLES_PER_FRAME_L1 = 384;
inline constexpr int SAMPLES_PER_FRAME_L2 = 1152;
inline constexpr int BITS_PER_SLOT_L1 = 32;
inline constexpr int BITS_PER_SLOT_L2 = 8;

// kbps by layer - 1 (Layer I, II, III) and bitrate_index 0..14; index 0 is free format.
inline constexpr int BITRATE_KBPS[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
inline constexpr double SAMPLE_RATE_KHZ[4] = {44.1, 48.0, 32.0, 0.0};
inline constexpr int SAMPLE_RATE_HZ[4] = {44100, 48000, 32000, 0};
// The low sampling frequencies of MPEG-2 (ISO/IEC 13818-3), the frames whose `id` is 0: the same
// frame layout at half the rates, with their own bitrates (Layers II and III share a row).
inline constexpr int ID_LSF = 0;
inline constexpr int ID_MPEG1 = 1;
inline constexpr int BITRATE_KBPS_LSF[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
inline constexpr double SAMPLE_RATE_KHZ_LSF[4] = {22.05, 24.0, 16.0, 0.0};
inline constexpr int SAMPLE_RATE_HZ_LSF[4] = {22050, 24000, 16000, 0};
// bound by layer - 1 and mode_extension.
inline constexpr int JOINT_BOUND[3][4] = {{4, 8, 12, 16}, {4, 8, 12, 16}, {0, 4, 8, 16}};
// Quantizer levels by Layer II class 0..17.
inline constexpr int CLASS_LEVELS[18] = {0,   3,   5,    7,    9,    15,   31,    63,    127,
                                         255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};

// Lookups that stay inside their tables for any value a header field can hold (untrusted input),
// from the MPEG-1 tables or, for `id` 0, the low-sampling-frequency ones: a layer outside 1..3 or
// bitrate index 15 gives 0 kbps; sampling index 3 (or any other) gives 0.
int bitrate_kbps(const FrameHeader& header);
double sample_rate_khz(const FrameHeader& header);
int sample_rate_hz(const FrameHeader& header);

// A header that can begin a frame: a layer code other than 00, a bitrate index other than 0 (free
// format) and 15, a sampling index other than 3. Nothing else is checked: emphasis 2, the private
// bit and bitrate/mode pairs MPEG-1 forbids leave a header valid.
bool is_valid_header(const FrameHeader& header);

// The length in bytes of the frame a valid header begins, padding slot included: Layer I
// (12 x bitrate / rate + padding) x 4, Layer II 144 x bitrate / rate + padding, Layer III the same
// with 72 in place of 144 for `id` 0 (bitrate in bit/s, integer division before the padding).
// 0 for a header that is not valid.
int frame_length_bytes(const FrameHeader& header);

// True when the 32 bits `word` (the four header bytes, first byte most significant) begin with
// the syncword.
constexpr bool has_syncword(uint32_t word) { return (word >> (32 - SYNC_LEN)) == SYNCWORD; }

// The header fields of the 32 bits `word` that begin with a syncword, as read_frame_header reads
// them from a stream.
FrameHeader unpack_header(uint32_t word);

// True when the four bytes at `at` (first byte most significant) hold a syncword and a valid
// header, which then goes to `header`.
bool valid_header_at(const uint8_t* at, FrameHeader& header);

// True when `next` may follow `first` in one stream: the same id, layer and sampling index
// (bitrate, padding and mode may differ).
constexpr bool same_stream(const FrameHeader& first, const FrameHeader& next) {
  return next.id == first.id && next.layer == first.layer &&
         next.sampling_frequency == first.sampling_frequency;
}

// Allocation indices and Layer II scfsi by channel and subband, as both programs hold them.
using Allocation = uint8_t[MAX_CHANNELS][SUBBANDS];
using Scfsi = uint8_t[MAX_CHANNELS][SUBBANDS];

// One 32 x 16 decoder allocation table: byte 0 of a row is nbal, byte k (1..15) the class of
// allocation index k (0 where unused); rows from sblimit on are zero.
using AllocBytes = uint8_t[SUBBANDS][16];

struct CodingParams {
  FrameHeader* frame_header = nullptr;
  int requested_mode = 0;                   // encoder only: the mode of the settings
  const AllocTable* alloc_table = nullptr;  // encoder form, Layer II only
  const AllocBytes* alloc_bytes = nullptr;  // decoder form of the same table, Layer II only
  int channels = 0;
  int bound = 0;
  int sblimit = 0;
};

// Picks the Layer II allocation table from the per-channel bitrate and rate (header and
// `channels` set), stores both forms in `params` and returns the table's sblimit (8..30). Frames
// of `id` 0 take the one low-sampling-frequency table at every bitrate and mode.
int select_alloc_table(CodingParams& params);

// Sets channels, sblimit, bound, the Layer II table and requested_mode = mode from the header.
// Layers other than I and II get sblimit 32 and bound 32 so that no lookup leaves its table.
void derive_frame_params(CodingParams& params);

}  // namespace format
