// The encoder's command line: ostrel <in.file> [<out.file>] [<-option>], in any order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ostrel/encoder.h"
#include "programs/ostrel/dls_labels.h"
#include "programs/ostrel/output_file.h"
#include "programs/ostrel/pcm_input.h"

namespace programs::ostrel {

inline constexpr const char* MODEL_LABELS[3] = {"", "MUSICAM", "AT&T"};  // by model
inline constexpr const char* EMPHASIS_LABELS[4] = {"none", "50/15 microsec.", "", "CCITT J.17"};

struct EncoderSettings {
  std::string input_path;     // names of any length
  std::string output_path;    // derived from the input path when none is given
  ostrel_settings codec;      // from the options, then adjusted to a WAVE file
  uint64_t sample_count = 0;  // 16-bit values the input holds, UNLIMITED_SAMPLES if headerless
  LabelSchedule labels;       // --dls

  EncoderSettings() { ostrel_settings_init(&codec); }
};

struct EncoderDeleter {
  void operator()(ostrel_encoder* e) const { ostrel_encoder_destroy(e); }
};
using Encoder = std::unique_ptr<ostrel_encoder, EncoderDeleter>;

// Scans argv[1..argc-1], validates layer, rate and bitrate, fills `settings`, opens `input`
// (reading a WAVE header, which may change mode, channels and rate), creates `encoder` (whose
// check of the bitrate against the final rate and mode is the second bitrate check; without
// -B the bitrate is 192 kbps, or at a low rate whose table lacks it the table's highest) and
// opens `output`. Without an output name the input must be a regular file.
// Returns only when all of that succeeded; every failure prints its message and ends the
// process with status 1. The output is opened without truncation and refused when it is the
// open input ("Output file '%s' is the input file...\n", standard error); only then is it
// truncated. Messages of the option scan are printed (standard error) when this is called.
void parse_command_line(int argc, char** argv, EncoderSettings& settings, PcmInput& input,
                        OutputFile& output, Encoder& encoder);

// The output name the command line leads to (the second file name, or the name derived from the
// first), without printing anything; empty without a file name.
std::string output_path_of(int argc, char** argv);

// The decimal number at `cursor` (leading white space and one sign allowed, 0 without digits,
// saturating at the range of long); moves the cursor past the digits right after it only.
long parse_number(const char*& cursor);

// Fatal with "sampling frequency %ldHz is not supported...\n" on the console, then a line of
// the rates the library encodes, unless the library accepts `rate_hz`.
void check_sample_rate(long rate_hz);

// Fatal with the illegal-bitrate list of the layer (1 or 2) unless the layer has `kbps` at some
// rate: the MPEG-1 or the low rates' table (a WAVE file's rate may still replace the command
// line's; the encoder's creation checks the final rate and mode). The list is the table at the
// rate of `input` (may be null) when it is a usable WAVE file, else at `rate_hz`.
void check_bitrate(int layer, int rate_hz, long kbps, const char* input);

// The ten usage lines on standard output; ends the process with status 1.
[[noreturn]] void print_usage();

// The four-line settings block on standard output.
void print_settings(const EncoderSettings& settings);

}  // namespace programs::ostrel
