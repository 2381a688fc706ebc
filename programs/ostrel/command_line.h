// The encoder's command line: ostrel <in.file> [<out.file>] [<-option>], in any order.
#pragma once

#include <cstdint>
#include <string>

#include "encoder/settings.h"
#include "format/frame_header.h"
#include "programs/ostrel/output_file.h"
#include "programs/ostrel/pcm_input.h"

namespace encoder {

inline constexpr const char* MODEL_LABELS[3] = {"", "MUSICAM", "AT&T"};  // by model
inline constexpr const char* EMPHASIS_LABELS[4] = {"none", "50/15 microsec.", "", "CCITT J.17"};

struct EncoderSettings {
  std::string input_path;   // names of any length
  std::string output_path;  // derived from the input path when none is given
  int model = MODEL_1;
  int threads = 1;            // -T: the library's threads setting (0: one per processor)
  uint64_t sample_count = 0;  // 16-bit values the input holds, UNLIMITED_SAMPLES if headerless
};

// Scans argv[1..argc-1], validates layer, rate and bitrate, fills the header of `params`, opens
// `input` (reading a WAVE header, which may change mode and rate), checks the bitrate against
// the final mode and opens `output`. Returns only when all of that succeeded;
// every failure prints its message and ends the process with status 1. The output is opened
// without truncation and refused when it is the open input ("Output file '%s' is the input
// file...\n", standard error); only then is it truncated. Messages of the option scan are
// printed (standard error) when this is called.
void parse_command_line(int argc, char** argv, format::CodingParams& params,
                        EncoderSettings& settings, PcmInput& input, OutputFile& output);

// The output name the command line leads to (the second file name, or the name derived from the
// first), without printing anything; empty without a file name.
std::string output_path_of(int argc, char** argv);

// The decimal number at `cursor` (leading white space and one sign allowed, 0 without digits,
// saturating at the range of long); moves the cursor past the digits right after it only.
long parse_number(const char*& cursor);

// bitrate_index 1..14 of `kbps` in the layer's (1 or 2) row; fatal with the illegal-bitrate
// list of the layer otherwise (free format included).
int bitrate_index_of(int layer, long kbps);

// The ten usage lines on standard output; ends the process with status 1.
[[noreturn]] void print_usage();

// The four-line settings block on standard output.
void print_settings(const format::CodingParams& params, int model, const std::string& input_path,
                    const std::string& output_path);

}  // namespace encoder
