// The sizes of earlier releases' structs as their compilers laid them out: literal, since a
// size worked out from today's struct would follow today's padding, not the old one's
// (tests/api checks them against the 1.0 headers kept there).
#pragma once

#include <cstddef>

namespace api {

inline constexpr std::size_t SETTINGS_SIZE_1_0 = 40;         // ostrel_settings through crc
inline constexpr std::size_t FRAME_INFO_SIZE_1_0 = 64;       // ostrel_frame_info through original
inline constexpr std::size_t DECODER_SETTINGS_SIZE_1_1 = 4;  // ostrel_decoder_settings, half_rate
inline constexpr std::size_t STATS_SIZE_1_3 = 56;  // ostrel_decoder_stats through channel_changes
inline constexpr std::size_t STREAM_INFO_SIZE_1_3 = 56;  // ostrel_stream_info, duration_exact

}  // namespace api
