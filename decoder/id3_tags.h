// ID3 tags, which MPEG audio files carry around the stream, recognised over bytes in memory so
// that any reader of a stream can step over them.
#pragma once

#include <cstdint>

namespace decoder {

inline constexpr int ID3V2_HEADER_SIZE = 10;
inline constexpr int ID3V1_TAG_SIZE = 128;

// The whole length of the ID3v2 tag whose header is the 10 bytes at `header` ("ID3", two version
// bytes, a flags byte, four size bytes of 7 bits each, most significant first): 10 + size, and
// 10 more when the flags announce a footer (bit 4). 0 when the bytes are no such header: another
// mark, or a size byte of 0x80 or more.
uint64_t id3v2_tag_length(const uint8_t* header);

// True when the 128 bytes at `tag` (the last 128 of a stream) are an ID3v1 tag: they begin "TAG".
bool is_id3v1_tag(const uint8_t* tag);

}  // namespace decoder
