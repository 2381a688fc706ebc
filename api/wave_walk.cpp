// The WAVE header walk: chunk by chunk to "fmt " and "data", over bytes the caller hands in.
#include <cstring>

#include "api/sized.h"
#include "ostrel/wave.h"

namespace {

uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) { return le32(p) | uint64_t{le32(p + 4)} << 32; }

constexpr uint32_t FORMAT_PCM = 1;
constexpr uint32_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t EXTENSIBLE_FMT_SIZE = 40;
// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71, as stored.
constexpr unsigned char PCM_SUBFORMAT[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t SIZE_IN_DS64 = 0xFFFFFFFF;
constexpr size_t DS64_SIZES = 24;  // after the chunk header: RIFF size, data size, sample count

struct Walk {
  ostrel_wave_bytes_fn bytes;
  void* context;
  const unsigned char* at(uint64_t offset, size_t length) const {
    return bytes(context, offset, length);
  }
};

// Four printable ASCII characters, as every chunk identifier is.
bool is_chunk_id(const unsigned char* p) {
  for (int i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  return true;
}

// Where the chunk after the one at `offset` of `size` bytes begins. Files written to the RIFF
// rules put a pad byte after a chunk of odd size, others do not: the padded offset is taken only
// when a chunk identifier stands there and none at the unpadded one.
uint64_t next_chunk(const Walk& w, uint64_t offset, uint32_t size) {
  const uint64_t next = offset + 8 + uint64_t{size};
  if (size % 2 == 0) return next;
  const unsigned char* p = w.at(next, 5);
  return p && !is_chunk_id(p) && is_chunk_id(p + 1) ? next + 1 : next;
}

// An extensible "fmt " chunk of `size` bytes at `offset` whose sub-format is plain PCM.
bool extensible_pcm(const Walk& w, uint64_t offset, uint32_t size) {
  if (size < EXTENSIBLE_FMT_SIZE) return false;
  const unsigned char* c = w.at(offset, 8 + EXTENSIBLE_FMT_SIZE);
  return c && std::memcmp(c + 32, PCM_SUBFORMAT, sizeof PCM_SUBFORMAT) == 0;
}

// The fields of a "fmt " chunk of `size` bytes at `offset`, and whether they are usable.
void read_format(const Walk& w, uint64_t offset, uint32_t size, ostrel_wave_info& info) {
  const unsigned char* c = w.at(offset, 24);
  if (!c) {
    info.status = OSTREL_WAVE_NO_FORMAT;
    info.format_tag = info.channels = info.bits_per_sample = 0;
    info.sample_rate = 0;
    return;
  }
  info.format_tag = static_cast<int>(le16(c + 8));
  info.channels = static_cast<int>(le16(c + 10));
  info.sample_rate = le32(c + 12);
  info.bits_per_sample = static_cast<int>(le16(c + 22));
  const auto tag = static_cast<uint32_t>(info.format_tag);
  if (info.bits_per_sample != 16)
    info.status = OSTREL_WAVE_SAMPLE_BITS;
  else if (info.channels != 1 && info.channels != 2)
    info.status = OSTREL_WAVE_CHANNELS;
  else if (tag == FORMAT_PCM || (tag == FORMAT_EXTENSIBLE && extensible_pcm(w, offset, size)))
    info.status = OSTREL_WAVE_PCM;
  else
    info.status = OSTREL_WAVE_NOT_PCM;
}

bool wave_mark(const unsigned char* p) {
  return std::memcmp(p, "RIFF", 4) == 0 || std::memcmp(p, "RF64", 4) == 0 ||
         std::memcmp(p, "BW64", 4) == 0;
}

void walk(const Walk& w, ostrel_wave_info& info) {
  const unsigned char* mark = w.at(0, 4);
  if (!mark || !wave_mark(mark)) {
    info.status = OSTREL_WAVE_NOT_WAVE;
    return;
  }
  const unsigned char* riff = w.at(0, 12);
  if (!riff || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    info.status = OSTREL_WAVE_NO_WAVE_ID;
    return;
  }
  const bool sizes_in_ds64 = std::memcmp(riff, "RIFF", 4) != 0;
  const uint32_t riff_size = le32(riff + 4);
  // 64-bit offsets: no chunk size can wrap the walk around, and a RIFF size of 0xFFFFFFFF
  // (streamed files) still bounds it.
  uint64_t end = uint64_t{riff_size} + 4;
  uint64_t ds64_data_size = SIZE_IN_DS64;
  info.status = OSTREL_WAVE_NO_FORMAT;
  for (uint64_t offset = 12; offset < end;) {
    const unsigned char* chunk = w.at(offset, 8);
    if (!chunk) break;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      info.data_offset = offset + 8;
      info.data_size = size == SIZE_IN_DS64 ? ds64_data_size : size;
      return;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) read_format(w, offset, size, info);
    if (sizes_in_ds64 && std::memcmp(chunk, "ds64", 4) == 0 && size >= DS64_SIZES) {
      const unsigned char* sizes = w.at(offset, 8 + DS64_SIZES);
      if (sizes) {
        const uint64_t riff64 = le64(sizes + 8);
        if (riff_size == SIZE_IN_DS64) end = riff64 > UINT64_MAX - 4 ? UINT64_MAX : riff64 + 4;
        ds64_data_size = le64(sizes + 16);
      }
    }
    offset = next_chunk(w, offset, size);
  }
  if (info.status == OSTREL_WAVE_PCM) info.status = OSTREL_WAVE_NO_DATA;
}

}  // namespace

extern "C" int ostrel_wave_read_sized(ostrel_wave_bytes_fn bytes, void* context,
                                      ostrel_wave_info* info, size_t size) {
  if (!bytes || !info || size < sizeof(ostrel_wave_info)) return OSTREL_ERROR_INVALID_ARGUMENT;
  ostrel_wave_info found{};
  walk(Walk{bytes, context}, found);
  api::write_sized(found, info, size);
  return OSTREL_OK;
}
