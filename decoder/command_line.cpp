/*
 * Turns the program's arguments into a DecoderSettings. Arguments that begin with '-' are read as
 * option letters, and the others become the input path and then the output path. Parsing stops at
 * the first argument that does not fit, and that case, like a missing input path, leads to the
 * usage text and the end of the process.
 */
#include "decoder/command_line.h"

#include <cstdio>

#include "decoder/pcm_output.h"
#include "format/fatal.h"

namespace decoder {
namespace {

// Applies the letters of one option argument; false when one of them is unknown (the rest are
// still applied).
bool apply_options(const char* letters, DecoderSettings& settings) {
  bool ok = true;
  // Letters can be combined, so "-rh" selects raw output and half rate. Between R and W the last
  // one wins, and a lone "-" changes nothing.
  for (const char* c = letters; *c; ++c) {
    switch (*c) {
      case 'R':
      case 'r':
        settings.output_type = OUTPUT_RAW;
        break;
      case 'W':
      case 'w':
        settings.output_type = OUTPUT_WAVE;
        break;
      case 'H':
      case 'h':
        settings.rate_divisor = 2;
        break;
      default:
        ok = false;
    }
  }
  return ok;
}

}  // namespace

void print_usage() {
  std::printf("  Usage:  PALVO <in.file> [<out.file>] [<-option>]\n");
  std::printf("  <option> -R     output raw PCM file\n");
  std::printf("           -W     output WAVE file(default)\n");
  std::printf("           -H     half rate decode\n");
  std::fflush(stdout);
  format::end_process(1);
}

std::string make_output_name(const std::string& input_path, const std::string& extension) {
  // Searches backwards for the last dot but stops at a path separator, so a dot in a directory
  // name is not taken for an extension: "a.b/c" gives "a.b/c.wav", while "a/c.x" gives "a/c.wav".
  for (std::size_t i = input_path.size(); i-- > 0;) {
    const char c = input_path[i];
    if (c == '.') return input_path.substr(0, i) + extension;
    if (c == '/' || c == ':' || c == '\\') break;
  }
  return input_path + extension;
}

DecoderSettings parse_command_line(int argc, char** argv) {
  DecoderSettings settings;
  int names = 0;
  bool error = false;
  for (int i = 1; i < argc && !error; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      error = !apply_options(arg + 1, settings);
    } else if (names == 0) {
      settings.input_path = arg;
      ++names;
    } else if (names == 1) {
      settings.output_path = arg;
      ++names;
    } else {
      error = true;
    }
  }
  if (error || names == 0) print_usage();
  // The default name waits until all arguments are read, because an option that changes the
  // extension may follow the input path.
  if (names < 2)
    settings.output_path = make_output_name(settings.input_path,
                                            settings.output_type == OUTPUT_WAVE ? ".wav" : ".raw");
  return settings;
}

}  // namespace decoder
