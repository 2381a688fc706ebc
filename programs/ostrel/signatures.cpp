/*
 * Tells from the first bytes of an input whether it is a known container or compressed format. The
 * fixed marks are tried first, in table order, and only then an MPEG frame header, which needs a
 * second header or the end of the input to back it up. Nothing is kept between calls.
 */
#include "programs/ostrel/signatures.h"

#include <cstring>

#include "format/frame_header.h"

namespace encoder {
namespace {

struct Signature {
  std::size_t offset;
  const char* mark;  // four characters, or three for ID3
  bool in_form;      // only after "FORM" at byte 0 (IFF)
  const char* kind;
};

// Raw 16-bit PCM that begins with one of these is astronomically unlikely.
constexpr Signature SIGNATURES[] = {
    {0, "ID3", false, "an ID3-tagged file"}, {0, "fLaC", false, "a FLAC file"},
    {0, "OggS", false, "an Ogg file"},       {8, "AIFF", true, "an AIFF file"},
    {8, "AIFC", true, "an AIFF file"},       {0, "caff", false, "a CAF file"},
    {4, "ftyp", false, "an MP4 file"},
};

bool has_mark(const uint8_t* bytes, std::size_t count, std::size_t offset, const char* mark) {
  const std::size_t n = std::strlen(mark);
  // The length test comes first, so an input too short for the mark is a mismatch and is not read
  // past its end.
  return offset + n <= count && std::memcmp(bytes + offset, mark, n) == 0;
}

uint32_t word_at(const uint8_t* p) {
  // Big-endian: FF FB 90 00 gives 0xFFFB9000. The casts keep a high first byte from being shifted
  // into the sign bit of an int.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A valid header at `at` (all four bytes inside), unpacked into `header`.
bool valid_header_at(const uint8_t* bytes, std::size_t count, std::size_t at,
                     format::FrameHeader& header) {
  if (at + 4 > count || !format::has_syncword(word_at(bytes + at))) return false;
  header = format::unpack_header(word_at(bytes + at));
  return format::is_valid_header(header);
}

bool starts_with_mpeg_frame(const uint8_t* bytes, std::size_t count, bool whole) {
  format::FrameHeader first, next;
  if (!valid_header_at(bytes, count, 0, first)) return false;
  const std::size_t length = static_cast<std::size_t>(format::frame_length_bytes(first));
  // One header can turn up by chance in samples, so the header right after the frame must agree in
  // ID, layer and sampling frequency.
  if (valid_header_at(bytes, count, length, next))
    return next.id == first.id && next.layer == first.layer &&
           next.sampling_frequency == first.sampling_frequency;
  // Without a next header, only a whole input that ends at the frame or up to three bytes later
  // counts: for a 417-byte frame, 417 to 420 bytes.
  return whole && length <= count && count < length + 4;
}

}  // namespace

const char* non_pcm_kind(const uint8_t* bytes, std::size_t count, bool whole) {
  for (const Signature& s : SIGNATURES)
    if ((!s.in_form || has_mark(bytes, count, 0, "FORM")) &&
        has_mark(bytes, count, s.offset, s.mark))
      return s.kind;
  if (starts_with_mpeg_frame(bytes, count, whole)) return "an MPEG audio stream";
  return nullptr;
}

}  // namespace encoder
