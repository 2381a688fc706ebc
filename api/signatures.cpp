// What the first bytes of an input that is not WAVE say it is, when it is not raw PCM either.
#include <cstdint>
#include <cstring>

#include "ostrel/decoder.h"
#include "ostrel/wave.h"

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
  return offset + n <= count && std::memcmp(bytes + offset, mark, n) == 0;
}

}  // namespace

extern "C" const char* ostrel_non_pcm_kind(const void* data, size_t size, int complete) {
  if (!data || size == 0) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (const Signature& s : SIGNATURES)
    if ((!s.in_form || has_mark(bytes, size, 0, "FORM")) && has_mark(bytes, size, s.offset, s.mark))
      return s.kind;
  if (ostrel_probe_frames(bytes, size, complete)) return "an MPEG audio stream";
  return nullptr;
}
