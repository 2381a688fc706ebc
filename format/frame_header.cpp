/*
 * Turns the four bytes of an audio frame header into a FrameHeader, then derives bitrate, sample
 * rate, frame length and Layer II allocation table from its fields. valid_header_at tests the
 * syncword, unpacks the word and checks the fields. Every lookup picks the MPEG-1 or the low-rate
 * table through low_rate. derive_frame_params fills CodingParams through its frame_header pointer,
 * which must be set beforehand.
 */
#include "format/frame_header.h"

#include "format/alloc_tables.h"

namespace format {

namespace {

bool low_rate(const FrameHeader& header) { return header.id == ID_LSF; }

}  // namespace

int bitrate_kbps(const FrameHeader& header) {
  if (header.layer < 1 || header.layer > 3) return 0;
  if (header.bitrate_index < 0 || header.bitrate_index > 14) return 0;
  return (low_rate(header) ? BITRATE_KBPS_LSF
                           : BITRATE_KBPS)[header.layer - 1][header.bitrate_index];
}

double sample_rate_khz(const FrameHeader& header) {
  const int i = header.sampling_frequency;
  if (i < 0 || i >= 4) return 0.0;
  return low_rate(header) ? SAMPLE_RATE_KHZ_LSF[i] : SAMPLE_RATE_KHZ[i];
}

int sample_rate_hz(const FrameHeader& header) {
  const int i = header.sampling_frequency;
  if (i < 0 || i >= 4) return 0;
  return low_rate(header) ? SAMPLE_RATE_HZ_LSF[i] : SAMPLE_RATE_HZ[i];
}

bool is_valid_header(const FrameHeader& header) {
  return header.layer >= 1 && header.layer <= 3 && header.bitrate_index >= 1 &&
         header.bitrate_index <= 14 && header.sampling_frequency >= 0 &&
         header.sampling_frequency <= 2;
}

int frame_length_bytes(const FrameHeader& header) {
  // Past this check the sampling index is 0 to 2, so the rate divided by below is never 0.
  if (!is_valid_header(header)) return 0;
  const int64_t bits_per_second = int64_t{1000} * bitrate_kbps(header);
  const int64_t rate = sample_rate_hz(header);
  const int64_t padding = header.padding_bit ? 1 : 0;
  if (header.layer == 1) return static_cast<int>((12 * bits_per_second / rate + padding) * 4);
  // For example, Layer II at 160 kbps and 44100 Hz gives 144 x 160000 / 44100 = 522 after
  // truncation, or 523 with padding.
  const int64_t factor = header.layer == 3 && low_rate(header) ? 72 : 144;
  return static_cast<int>(factor * bits_per_second / rate + padding);
}

FrameHeader unpack_header(uint32_t word) {
  // Fields from the least significant end: emphasis first.
  auto take = [&word](int bits) {
    const auto value = static_cast<int32_t>(word & ((uint32_t{1} << bits) - 1));
    word >>= bits;
    return value;
  };
  // Each take() consumes bits, so these calls must stay in this order. 0xFFFD9004 gives emphasis
  // 0, original 1, bitrate index 9, has_crc 0, layer 4 - 2 = 2 and id 1.
  FrameHeader h;
  h.emphasis = take(EMPHASIS_LEN);
  h.original = take(ORIGINAL_LEN);
  h.copyright = take(COPYRIGHT_LEN);
  h.mode_extension = take(MODE_EXTENSION_LEN);
  h.mode = take(MODE_LEN);
  h.private_bit = take(PRIVATE_LEN);
  h.padding_bit = take(PADDING_LEN);
  h.sampling_frequency = take(SAMPLING_FREQUENCY_LEN);
  h.bitrate_index = take(BITRATE_INDEX_LEN);
  h.has_crc = take(PROTECTION_LEN) == 0 ? 1 : 0;
  h.layer = 4 - take(LAYER_LEN);
  h.id = take(ID_LEN);
  return h;
}

bool valid_header_at(const uint8_t* at, FrameHeader& header) {
  const uint32_t word =
      uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
  // Tested first because unpack_header never looks at the sync bits.
  if (!has_syncword(word)) return false;
  header = unpack_header(word);
  return is_valid_header(header);
}

int select_alloc_table(CodingParams& params) {
  const int per_channel = bitrate_kbps(*params.frame_header) / params.channels;
  // Truncation makes 44.1 into 44, while 48 and 32 stay exact for the comparisons below.
  const int rate = static_cast<int>(sample_rate_khz(*params.frame_header));
  int table;
  // The order of the tests matters: 96 kbps per channel takes table 0 at 48 kHz but table 1 at
  // 44.1 kHz.
  if (low_rate(*params.frame_header))
    table = ALLOC_TABLE_LSF;
  else if ((rate == 48 && per_channel >= 56) || (per_channel >= 56 && per_channel <= 80))
    table = 0;
  else if (rate != 48 && per_channel >= 96)
    table = 1;
  else if (rate == 32 || per_channel > 48)
    table = 3;
  else
    table = 2;
  params.alloc_table = &load_alloc_tables()[table];
  params.alloc_bytes = &alloc_bytes(table);
  return ALLOC_SBLIMIT[table];
}

void derive_frame_params(CodingParams& params) {
  const FrameHeader& header = *params.frame_header;
  params.requested_mode = header.mode;
  // Must precede select_alloc_table, which divides the bitrate by channels.
  params.channels = header.mode == MODE_SINGLE ? 1 : 2;
  params.sblimit = header.layer == 2 ? select_alloc_table(params) : SUBBANDS;
  const bool known_layer = header.layer >= 1 && header.layer <= 3;
  params.bound = header.mode == MODE_JOINT && known_layer
                     ? JOINT_BOUND[header.layer - 1][header.mode_extension & 3]
                     : params.sblimit;
}

}  // namespace format
