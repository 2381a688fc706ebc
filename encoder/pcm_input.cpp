/*
 * Reads 16-bit PCM from a WAVE file or, without a RIFF/WAVE header, from the raw bytes of the
 * file. read_wave_header walks the chunks through a buffered window, sets mode and sampling rate
 * in the header and leaves the file at the first sample. After that read_pcm_frame fetches one
 * frame at a time through read_sample_block, which enforces the sample limit, and separates the
 * channels. Header reads move the file position, so they must not be mixed with sample reads.
 */
#include "encoder/pcm_input.h"

#include <sys/types.h>

#include <cstring>

#include "encoder/sampling_rate.h"
#include "format/fatal.h"
#include "format/files.h"

namespace encoder {
namespace {

constexpr uint64_t WINDOW_STEP = 256;
constexpr int CARRY_L1 = 64;
constexpr int NEW_L1 = 384;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  // The top byte is widened to unsigned first, as shifting a value of 128 or more by 24 would not
  // fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool seek_to(std::FILE* file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

struct WaveFormat {
  bool usable = false;
  int channels = 0;
  uint32_t rate_hz = 0;
};

// The fields of a "fmt " chunk at `offset`; unusable when they lie past the end of the file.
WaveFormat read_format(PcmInput& input, uint64_t offset) {
  WaveFormat f;
  // 24 bytes are the 8-byte chunk header and the 16 bytes of basic fields, so the offsets below
  // count from the chunk's start.
  const uint8_t* c = read_header_window(input, offset, 24);
  if (!c) return f;
  f.channels = static_cast<int>(le16(c + 10));
  f.rate_hz = le32(c + 12);
  // Only format tag 1 (integer PCM) with 16 bits per sample and one or two channels is accepted.
  f.usable = le16(c + 8) == 1 && le16(c + 22) == 16 && (f.channels == 1 || f.channels == 2);
  return f;
}

// fread that tells a failed read from the end of the file.
std::size_t read_bytes(PcmInput& input, uint8_t* dest, std::size_t n) {
  const std::size_t got = std::fread(dest, 1, n, input.file);
  if (got < n && std::ferror(input.file))
    format::fatal(format::console(), "Could not read '%s'...\n", input.name.c_str());
  return got;
}

}  // namespace

PcmInput::~PcmInput() { close_pcm_input(*this); }

bool open_pcm_input(PcmInput& input, const std::string& path) {
  input.name = path;
  input.file = format::open_input(path);
  return input.file != nullptr;
}

void close_pcm_input(PcmInput& input) {
  if (input.file) std::fclose(input.file);
  // Cleared so that the destructor does not close the file again after an explicit close.
  input.file = nullptr;
}

const uint8_t* read_header_window(PcmInput& input, uint64_t offset, int length) {
  // The window starts at a multiple of 256: offset 300 gives base 256 and position 44. A request
  // may start at position 255, so the 24 bytes of read_format need a window of at least 279. The
  // returned pointer holds only until another call refills the window.
  const uint64_t base = offset - offset % WINDOW_STEP;
  if (!input.window_valid || input.window_base != base) {
    // Marked invalid until the refill succeeds, so a failed seek cannot leave old bytes passing
    // for the new base.
    input.window_valid = false;
    if (!seek_to(input.file, base)) return nullptr;
    input.window_bytes = static_cast<int>(read_bytes(input, input.window, HEADER_WINDOW_SIZE));
    input.window_base = base;
    input.window_valid = true;
  }
  const int at = static_cast<int>(offset - base);
  // Near the end of the file the window is only partly filled; a request beyond the bytes read
  // gives null.
  if (input.window_bytes - at < length) return nullptr;
  return input.window + at;
}

void read_wave_header(PcmInput& input, format::CodingParams& params, uint64_t& sample_count) {
  format::FrameHeader& h = *params.frame_header;
  const uint8_t* riff = read_header_window(input, 0, 12);
  if (!riff || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    // Without a WAVE header the mode and rate stay as they were set, and the file is read from
    // byte 0 until it ends.
    sample_count = UNLIMITED_SAMPLES;
    seek_to(input.file, 0);
    return;
  }
  // 64-bit offsets: no chunk size can wrap the walk around, and a RIFF size of 0xFFFFFFFF
  // (streamed files) still bounds it.
  const uint64_t end = uint64_t{le32(riff + 4)} + 4;
  WaveFormat format;
  bool data_found = false;
  uint64_t data_start = 0, data_size = 0;
  for (uint64_t offset = 12; offset < end;) {
    const uint8_t* chunk = read_header_window(input, offset, 8);
    if (!chunk) break;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      data_found = true;
      data_start = offset + 8;
      data_size = size;
      // The walk stops at the first data chunk, so a "fmt " chunk after it is not seen and the
      // file is rejected.
      break;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) format = read_format(input, offset);
    offset += 8 + uint64_t{size};  // odd sizes are not rounded up
  }
  if (!format.usable || !data_found) format::fatal(stderr, "unsupported WAVE format...\n");
  // The file's channel count overrides the mode, but a two-channel file keeps a stereo, joint or
  // dual request.
  if (format.channels == 1) {
    h.mode = format::MODE_SINGLE;
  } else if (h.mode == format::MODE_SINGLE) {
    h.mode = format::MODE_STEREO;
    h.mode_extension = 0;
  }
  h.sampling_frequency = sampling_index_of(format.rate_hz);
  // Counts 16-bit values over all channels, so a stereo pair counts as two.
  sample_count = data_size / 2;
  seek_to(input.file, data_start);
}

int read_sample_block(PcmInput& input, int16_t* dest, int wanted, uint64_t sample_count) {
  // The limit is taken on the first call only; later calls count down samples_left and ignore
  // sample_count.
  if (!input.started) {
    input.samples_left = sample_count;
    input.started = true;
  }
  const int count = input.samples_left < static_cast<uint64_t>(wanted)
                        ? static_cast<int>(input.samples_left)
                        : wanted;
  // Whole values only: an odd last byte is dropped by the division.
  const int got =
      count > 0 ? static_cast<int>(read_bytes(input, input.raw, 2 * static_cast<size_t>(count)) / 2)
                : 0;
  for (int i = 0; i < got; ++i)
    dest[i] = static_cast<int16_t>(static_cast<uint16_t>(le16(input.raw + 2 * i)));
  input.samples_left -= static_cast<uint64_t>(got);
  // A short block is completed with silence and ends the input. With 500 values left of 1152
  // wanted, 652 zeros follow and the next call returns 0, even if the data chunk promised more
  // than the file holds.
  if (got > 0 && got < wanted) {
    std::memset(dest + got, 0, sizeof(int16_t) * static_cast<size_t>(wanted - got));
    input.samples_left = 0;
  }
  return got;
}

int read_pcm_frame(PcmInput& input, PcmFrame& pcm, uint64_t sample_count, int channels, int layer) {
  const int per_channel = layer == 1 ? NEW_L1 : PCM_FRAME_SAMPLES;
  const int got = read_sample_block(input, input.scratch, per_channel * channels, sample_count);
  if (got == 0) return 0;
  const int16_t* v = input.scratch;
  const int first = layer == 1 ? CARRY_L1 : 0;
  if (layer == 1)
    for (int j = 0; j < CARRY_L1; ++j) {
      pcm[0][j] = pcm[0][j + NEW_L1];
      pcm[1][j] = channels == 2 ? pcm[1][j + NEW_L1] : 0;
    }
  for (int j = 0; j < per_channel; ++j) {
    if (channels == 2) {
      pcm[0][first + j] = v[2 * j];
      pcm[1][first + j] = v[2 * j + 1];
    } else {
      pcm[0][first + j] = v[j];
      pcm[1][first + j] = 0;
    }
  }
  return got;
}

}  // namespace encoder
