// The decoder's command line: palvo <in.file> [<out.file>] [<-option>], in any order.
#pragma once

#include <string>

namespace programs::palvo {

struct DecoderSettings {
  std::string input_path;
  std::string output_path;    // derived from the input path when none is given
  bool output_named = false;  // the command line gave the output path
  int output_type = 1;        // OUTPUT_WAVE or OUTPUT_RAW
  int rate_divisor = 1;       // 1 full rate, 2 half rate (-H)
  int threads = 1;            // -T: the library's threads setting (0: one per processor)
  bool dab = false;           // --dab: DAB frames (ScF-CRC check, PAD and labels)
};

// Scans argv[1..argc-1]: -R, -W, -H and -T<n> (n 0..64) in either case, several letters per
// argument, a later letter overriding an earlier one, a lone "-" ignored; and --dab. An unknown
// letter, a third file name or no input name prints the usage and ends with status 1. Names of any
// length are accepted.
DecoderSettings parse_command_line(int argc, char** argv);

// Prints the four usage lines on standard output and ends the process with status 1.
[[noreturn]] void print_usage();

// The output path the command line leads to (the second file name, or the name derived from
// the first), without printing anything; empty without a file name.
std::string output_path_of(int argc, char** argv);

}  // namespace programs::palvo
