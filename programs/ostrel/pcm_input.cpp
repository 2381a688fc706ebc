#include "programs/ostrel/pcm_input.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "ostrel/decoder.h"
#include "ostrel/wave.h"
#include "programs/common/fatal.h"
#include "programs/common/files.h"
#include "programs/ostrel/command_line.h"

namespace programs::ostrel {
namespace {

constexpr uint64_t WINDOW_STEP = 256;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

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

// Refuses an input that is not WAVE when its first bytes show it is not raw PCM either.
void refuse_non_pcm(PcmInput& input) {
  const uint8_t* start = read_header_window(input, 0, 1);
  if (!start) return;
  read_header_window(input, 0, static_cast<int>(OSTREL_PROBE_BYTES));
  const std::size_t count =
      std::min(static_cast<std::size_t>(input.window_bytes), size_t{OSTREL_PROBE_BYTES});
  const char* kind = ostrel_non_pcm_kind(input.window, count, count < OSTREL_PROBE_BYTES);
  if (kind)
    programs::fatal(programs::console(), "'%s' is not PCM audio (it looks like %s)...\n",
                    input.name.c_str(), kind);
}

// The header walk's bytes. A failed read ends the process, as everywhere: the walk stops and
// the end is carried out once the library has returned.
struct HeaderSource {
  PcmInput& input;
  std::exception_ptr failure;
};

const unsigned char* header_bytes(void* context, uint64_t offset, size_t length) {
  auto& source = *static_cast<HeaderSource*>(context);
  if (source.failure) return nullptr;
  try {
    return read_header_window(source.input, offset, static_cast<int>(length));
  } catch (...) {
    source.failure = std::current_exception();
    return nullptr;
  }
}

// The specified line, then the library's reason on the same stream.
[[noreturn]] void refuse_wave(const ostrel_wave_info& wave) {
  char why[128];
  ostrel_wave_refusal(&wave, why, sizeof why);
  std::fputs("unsupported WAVE format...\n", stderr);
  programs::fatal(stderr, "%s\n", why);
}

// The walk's bytes from a file that can be repositioned; null past its end or on any failure.
struct PeekSource {
  std::FILE* file;
  unsigned char bytes[48];
};

const unsigned char* peek_bytes(void* context, uint64_t offset, size_t length) {
  auto& source = *static_cast<PeekSource*>(context);
  if (length > sizeof source.bytes || !seek_to(source.file, offset)) return nullptr;
  return std::fread(source.bytes, 1, length, source.file) == length ? source.bytes : nullptr;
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
  ostrel_wave_info wave;
  HeaderSource source{input, nullptr};
  ostrel_wave_read(header_bytes, &source, &wave);
  if (source.failure) std::rethrow_exception(source.failure);
  if (wave.status == OSTREL_WAVE_NOT_WAVE) {
    refuse_non_pcm(input);
    sample_count = UNLIMITED_SAMPLES;
    position_at(input, 0);
    return;
  }
  // The file claims to be WAVE: whatever is unusable about it is refused, never read as
  // samples.
  if (wave.status != OSTREL_WAVE_PCM) refuse_wave(wave);
  if (wave.channels == 1) {
    settings.mode = OSTREL_MODE_MONO;
  } else if (settings.mode == OSTREL_MODE_MONO) {
    settings.mode = OSTREL_MODE_STEREO;
  }
  settings.channels = wave.channels;
  check_sample_rate(wave.sample_rate);
  settings.sample_rate = static_cast<int>(wave.sample_rate);
  sample_count = wave.data_size / 2;
  position_at(input, wave.data_offset);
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

uint32_t wave_file_rate(const std::string& path) {
  // Only a regular file: opening a FIFO would wait for its writer, and a pipe's bytes would be
  // gone.
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  std::FILE* file = programs::open_input(path);
  if (!file) return 0;
  PeekSource source{file, {}};
  ostrel_wave_info wave;
  ostrel_wave_read(peek_bytes, &source, &wave);
  std::fclose(file);
  return wave.status == OSTREL_WAVE_PCM ? wave.sample_rate : 0;
}

}  // namespace programs::ostrel
