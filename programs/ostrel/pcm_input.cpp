#include "programs/ostrel/pcm_input.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "programs/common/fatal.h"
#include "programs/common/files.h"
#include "programs/ostrel/command_line.h"
#include "programs/ostrel/signatures.h"

namespace programs::ostrel {
namespace {

constexpr uint64_t WINDOW_STEP = 256;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool seek_to(std::FILE* file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// fread that tells a failed read from the end of the file. Bytes the header walk of a pipe read
// ahead come first.
std::size_t read_bytes(PcmInput& input, uint8_t* dest, std::size_t n) {
  const std::size_t ahead = std::min(n, static_cast<std::size_t>(input.read_ahead));
  std::memcpy(dest, input.window + input.window_bytes - input.read_ahead, ahead);
  input.read_ahead -= static_cast<int>(ahead);
  const std::size_t got = std::fread(dest + ahead, 1, n - ahead, input.file);
  if (got < n - ahead && std::ferror(input.file))
    programs::fatal(programs::console(), "Could not read '%s'...\n", input.name.c_str());
  return ahead + got;
}

// read_header_window on an input that cannot be repositioned: the window holds the bytes from
// the latest offset asked for on, read forward as they come; the walk never asks for an earlier
// offset, and what lies between two requests is read and dropped.
const uint8_t* stream_window(PcmInput& input, uint64_t offset, int length) {
  const uint64_t end = input.window_base + static_cast<uint64_t>(input.window_bytes);
  if (offset >= end) {
    for (uint64_t drop = offset - end; drop > 0;) {
      const std::size_t n = std::min<uint64_t>(drop, HEADER_WINDOW_SIZE);
      if (read_bytes(input, input.window, n) < n) {
        input.window_bytes = 0;
        return nullptr;
      }
      drop -= n;
    }
    input.window_bytes = 0;
  } else {
    const int from = static_cast<int>(offset - input.window_base);
    input.window_bytes -= from;
    std::memmove(input.window, input.window + from, static_cast<std::size_t>(input.window_bytes));
  }
  input.window_base = offset;
  if (input.window_bytes < length)
    input.window_bytes +=
        static_cast<int>(read_bytes(input, input.window + input.window_bytes,
                                    static_cast<std::size_t>(length - input.window_bytes)));
  return input.window_bytes >= length ? input.window : nullptr;
}

// Leaves the input at `offset` (0, or the first data byte, which the window reached): seeks a
// file; on a pipe the bytes of the window from `offset` on go to the samples first.
void position_at(PcmInput& input, uint64_t offset) {
  if (input.seekable) {
    seek_to(input.file, offset);
    return;
  }
  const uint64_t end = input.window_base + static_cast<uint64_t>(input.window_bytes);
  input.read_ahead = offset < end ? static_cast<int>(end - offset) : 0;
}

// Four printable ASCII characters, as every chunk identifier is.
bool is_chunk_id(const uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  return true;
}

// Where the chunk after the one at `offset` of `size` bytes begins. Files written to the RIFF
// rules put a pad byte after a chunk of odd size, others do not: the padded offset is taken only
// when a chunk identifier stands there and none at the unpadded one.
uint64_t next_chunk(PcmInput& input, uint64_t offset, uint32_t size) {
  const uint64_t next = offset + 8 + uint64_t{size};
  if (size % 2 == 0) return next;
  const uint8_t* p = read_header_window(input, next, 5);
  return p && !is_chunk_id(p) && is_chunk_id(p + 1) ? next + 1 : next;
}

struct WaveFormat {
  bool usable = false;
  int channels = 0;
  uint32_t rate_hz = 0;
};

constexpr uint32_t FORMAT_PCM = 1;
constexpr uint32_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t EXTENSIBLE_FMT_SIZE = 40;
// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71, as stored.
constexpr uint8_t PCM_SUBFORMAT[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// An extensible "fmt " chunk of `size` bytes at `offset` whose sub-format is plain PCM.
bool extensible_pcm(PcmInput& input, uint64_t offset, uint32_t size) {
  if (size < EXTENSIBLE_FMT_SIZE) return false;
  const uint8_t* c = read_header_window(input, offset, 8 + EXTENSIBLE_FMT_SIZE);
  return c && std::memcmp(c + 32, PCM_SUBFORMAT, sizeof PCM_SUBFORMAT) == 0;
}

// The fields of a "fmt " chunk of `size` bytes at `offset`; unusable when they lie past the end
// of the file.
WaveFormat read_format(PcmInput& input, uint64_t offset, uint32_t size) {
  WaveFormat f;
  const uint8_t* c = read_header_window(input, offset, 24);
  if (!c) return f;
  f.channels = static_cast<int>(le16(c + 10));
  f.rate_hz = le32(c + 12);
  const uint32_t tag = le16(c + 8);
  const bool shape = le16(c + 22) == 16 && (f.channels == 1 || f.channels == 2);
  f.usable = shape && (tag == FORMAT_PCM ||
                       (tag == FORMAT_EXTENSIBLE && extensible_pcm(input, offset, size)));
  return f;
}

// A RIFF WAVE file, or its 64-bit forms RF64 and BW64, whose sizes of 0xFFFFFFFF stand for the
// 64-bit ones of their "ds64" chunk.
bool wave_mark(const uint8_t* p) {
  return std::memcmp(p, "RIFF", 4) == 0 || std::memcmp(p, "RF64", 4) == 0 ||
         std::memcmp(p, "BW64", 4) == 0;
}

constexpr uint32_t SIZE_IN_DS64 = 0xFFFFFFFF;
constexpr int DS64_SIZES = 24;  // after the chunk header: RIFF size, data size, sample count

uint64_t le64(const uint8_t* p) { return le32(p) | uint64_t{le32(p + 4)} << 32; }

// Refuses an input that is not WAVE when its first bytes show it is not raw PCM either.
void refuse_non_pcm(PcmInput& input) {
  const uint8_t* start = read_header_window(input, 0, 1);
  if (!start) return;
  read_header_window(input, 0, static_cast<int>(SIGNATURE_BYTES));
  const std::size_t count = std::min(static_cast<std::size_t>(input.window_bytes), SIGNATURE_BYTES);
  const char* kind = non_pcm_kind(input.window, count, count < SIGNATURE_BYTES);
  if (kind)
    programs::fatal(programs::console(), "'%s' is not PCM audio (it looks like %s)...\n",
                    input.name.c_str(), kind);
}

}  // namespace

PcmInput::~PcmInput() { close_pcm_input(*this); }

bool open_pcm_input(PcmInput& input, const std::string& path) {
  input.name = path;
  input.file = programs::open_input(path);
  return input.file != nullptr;
}

void close_pcm_input(PcmInput& input) {
  if (input.file) std::fclose(input.file);
  input.file = nullptr;
}

const uint8_t* read_header_window(PcmInput& input, uint64_t offset, int length) {
  if (!input.seekable) return stream_window(input, offset, length);
  const uint64_t base = offset - offset % WINDOW_STEP;
  if (!input.window_valid || input.window_base != base) {
    input.window_valid = false;
    if (!seek_to(input.file, base)) return nullptr;
    input.window_bytes = static_cast<int>(read_bytes(input, input.window, HEADER_WINDOW_SIZE));
    input.window_base = base;
    input.window_valid = true;
  }
  const int at = static_cast<int>(offset - base);
  if (input.window_bytes - at < length) return nullptr;
  return input.window + at;
}

void read_wave_header(PcmInput& input, ostrel_settings& settings, uint64_t& sample_count) {
  input.seekable = seek_to(input.file, 0);
  const uint8_t* mark = read_header_window(input, 0, 4);
  if (!mark || !wave_mark(mark)) {
    refuse_non_pcm(input);
    sample_count = UNLIMITED_SAMPLES;
    position_at(input, 0);
    return;
  }
  // From here on the file claims to be WAVE: whatever is unusable about it is refused, never
  // read as samples.
  const uint8_t* riff = read_header_window(input, 0, 12);
  if (!riff || std::memcmp(riff + 8, "WAVE", 4) != 0)
    programs::fatal(stderr, "unsupported WAVE format...\n");
  const bool sizes_in_ds64 = std::memcmp(riff, "RIFF", 4) != 0;
  const uint32_t riff_size = le32(riff + 4);
  // 64-bit offsets: no chunk size can wrap the walk around, and a RIFF size of 0xFFFFFFFF
  // (streamed files) still bounds it.
  uint64_t end = uint64_t{riff_size} + 4;
  WaveFormat format;
  bool data_found = false;
  uint64_t data_start = 0, data_size = 0, ds64_data_size = SIZE_IN_DS64;
  for (uint64_t offset = 12; offset < end;) {
    const uint8_t* chunk = read_header_window(input, offset, 8);
    if (!chunk) break;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      data_found = true;
      data_start = offset + 8;
      data_size = size == SIZE_IN_DS64 ? ds64_data_size : size;
      break;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) format = read_format(input, offset, size);
    if (sizes_in_ds64 && std::memcmp(chunk, "ds64", 4) == 0 && size >= DS64_SIZES) {
      const uint8_t* sizes = read_header_window(input, offset, 8 + DS64_SIZES);
      if (sizes) {
        const uint64_t riff64 = le64(sizes + 8);
        if (riff_size == SIZE_IN_DS64) end = riff64 > UINT64_MAX - 4 ? UINT64_MAX : riff64 + 4;
        ds64_data_size = le64(sizes + 16);
      }
    }
    offset = next_chunk(input, offset, size);
  }
  if (!format.usable || !data_found) programs::fatal(stderr, "unsupported WAVE format...\n");
  if (format.channels == 1) {
    settings.mode = OSTREL_MODE_MONO;
  } else if (settings.mode == OSTREL_MODE_MONO) {
    settings.mode = OSTREL_MODE_STEREO;
  }
  settings.channels = format.channels;
  check_sample_rate(format.rate_hz);
  settings.sample_rate = static_cast<int>(format.rate_hz);
  sample_count = data_size / 2;
  position_at(input, data_start);
}

int read_sample_block(PcmInput& input, int16_t* dest, int wanted, uint64_t sample_count) {
  if (!input.started) {
    input.samples_left = sample_count;
    input.started = true;
  }
  const int count = input.samples_left < static_cast<uint64_t>(wanted)
                        ? static_cast<int>(input.samples_left)
                        : wanted;
  const int got =
      count > 0 ? static_cast<int>(read_bytes(input, input.raw, 2 * static_cast<size_t>(count)) / 2)
                : 0;
  for (int i = 0; i < got; ++i)
    dest[i] = static_cast<int16_t>(static_cast<uint16_t>(le16(input.raw + 2 * i)));
  input.samples_left -= static_cast<uint64_t>(got);
  if (got > 0 && got < wanted) {
    std::memset(dest + got, 0, sizeof(int16_t) * static_cast<size_t>(wanted - got));
    input.samples_left = 0;
  }
  return got;
}

}  // namespace programs::ostrel
