// The encoder's PCM input: a RIFF WAVE header walk, then frame after frame of 16-bit samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ostrel/encoder.h"

namespace programs::ostrel {

inline constexpr uint64_t UNLIMITED_SAMPLES = ~uint64_t{0};
inline constexpr int HEADER_WINDOW_SIZE = 2048;
inline constexpr int MAX_FRAME_VALUES = 2 * 1152;  // a Layer II frame of two channels

// The open input and what reading it carries: the header window (used while the WAVE header is
// read), the values still to be read and a scratch block for one frame's raw values. The file
// is closed by close_pcm_input or, at the latest, with the record.
struct PcmInput {
  std::FILE* file = nullptr;
  std::string name;  // for messages
  uint8_t window[HEADER_WINDOW_SIZE] = {};
  uint64_t window_base = 0;
  int window_bytes = 0;  // bytes the window holds
  bool window_valid = false;
  bool seekable = true;  // false for a pipe: the header is read forward as it comes
  int read_ahead = 0;    // the last bytes of the window, read from a pipe, that are samples
  bool started = false;  // samples_left has been set from sample_count
  uint64_t samples_left = 0;
  int16_t scratch[MAX_FRAME_VALUES] = {};
  uint8_t raw[2 * MAX_FRAME_VALUES] = {};

  PcmInput() = default;
  ~PcmInput();
  PcmInput(const PcmInput&) = delete;
  PcmInput& operator=(const PcmInput&) = delete;
};

// Opens `path` for binary reading; false when it cannot be opened or is a directory. Every
// read after that which fails (not one that meets the end of the file) is fatal with
// "Could not read '%s'...\n" on standard output.
bool open_pcm_input(PcmInput& input, const std::string& path);
void close_pcm_input(PcmInput& input);

// The `length` (1..1792) bytes at file `offset`, from the cached 2048-byte window read at the
// offset rounded down to 256; nullptr when the file holds fewer bytes there. On an input that
// cannot be repositioned the window is read forward instead, and no offset below an earlier
// request's may be asked for.
const uint8_t* read_header_window(PcmInput& input, uint64_t offset, int length);

// Recognises a WAVE file (RIFF, or RF64 and BW64, whose RIFF and data sizes of 0xFFFFFFFF are
// taken from their "ds64" chunk) and walks its chunks to "fmt " and "data" (after a chunk of odd
// size, at the pad byte's far side when only there a chunk identifier stands). A usable "fmt "
// is PCM (tag 1, or tag 0xFFFE of at least 40 bytes with the PCM sub-format), 16 bits, 1 or 2
// channels. For a WAVE file: a one-channel file sets mono, a two-channel file turns mono into
// stereo (channels following the mode), the file's rate replaces sample_rate, sample_count =
// data size / 2, and the input is left at the first data byte. Anything else is headerless:
// sample_count = UNLIMITED_SAMPLES, input at offset 0. A pipe gives the same results, its
// header read forward. Fatal: "unsupported WAVE format...\n" (standard error) for a file that
// begins "RIFF", "RF64" or "BW64" but is shorter than 12 bytes, lacks "WAVE" at byte 8 or a
// usable "fmt " before "data", then the line of ostrel_wave_refusal saying why; "'%s' is not PCM
// audio (it looks like %s)...\n" (console) for an input that is not WAVE but begins as compressed
// audio does (ostrel_non_pcm_kind); the rate message of check_sample_rate for an unsupported rate.
void read_wave_header(PcmInput& input, ostrel_settings& settings, uint64_t& sample_count);

// The rate in Hz of `path` when it is a regular file and a usable WAVE file, else 0; reads only
// the header, leaves nothing open and prints nothing.
uint32_t wave_file_rate(const std::string& path);

// Reads up to `wanted` 16-bit little-endian values into dest; the first call of a run starts
// the count at sample_count. A short read is zero-filled up to `wanted` and ends the input.
// Returns the number read.
int read_sample_block(PcmInput& input, int16_t* dest, int wanted, uint64_t sample_count);

}  // namespace programs::ostrel
