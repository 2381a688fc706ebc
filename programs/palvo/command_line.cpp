/*
 * Turns the arguments into DecoderSettings in one left-to-right scan. scan_arguments sorts out
 * file names, --dab and groups of option letters, which apply_options reads one by one. The same
 * scan serves parse_command_line, which ends with the usage on an error, and output_path_of, which
 * ignores the error and prints nothing.
 */
#include "programs/palvo/command_line.h"

#include <cstdio>
#include <cstring>

#include "ostrel/common.h"
#include "programs/common/fatal.h"
#include "programs/common/files.h"
#include "programs/palvo/pcm_output.h"

namespace programs::palvo {
namespace {

// Applies the letters of one option argument; false when one of them is unknown (the rest are
// still applied).
bool apply_options(const char* letters, DecoderSettings& settings) {
  bool ok = true;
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
      // Worker threads, -T<n> (0: one per online processor).
      case 'T':
      case 't': {
        long n = 0;
        bool digits = false;
        // Moves `c` to the last digit, so the outer loop goes on with the letter after it: "T4H"
        // sets four threads, then half rate. Once n exceeds the maximum it stops growing, so a
        // long row of digits cannot overflow.
        for (; *(c + 1) >= '0' && *(c + 1) <= '9'; ++c, digits = true)
          n = n > OSTREL_MAX_THREADS ? n : 10 * n + (*(c + 1) - '0');
        // A T without digits is an error, not a request for 0 threads.
        if (!digits || n > OSTREL_MAX_THREADS) ok = false;
        settings.threads = static_cast<int>(n);
        break;
      }
      default:
        ok = false;
    }
  }
  return ok;
}

// Scans the arguments into `settings`; false on an unknown letter, a third file name or no
// input name.
bool scan_arguments(int argc, char** argv, DecoderSettings& settings) {
  int names = 0;
  bool error = false;
  for (int i = 1; i < argc && !error; ++i) {
    const char* arg = argv[i];
    // Tested before the general '-' case, which would take the second dash for an unknown letter.
    if (std::strcmp(arg, "--dab") == 0) {
      settings.dab = true;
    } else if (arg[0] == '-') {
      error = !apply_options(arg + 1, settings);
    } else if (names == 0) {
      settings.input_path = arg;
      ++names;
    } else if (names == 1) {
      settings.output_path = arg;
      settings.output_named = true;
      ++names;
    } else {
      error = true;
    }
  }
  // Derived only after the loop, because a -R or -W behind the input name still decides the
  // extension.
  if (names == 1)
    settings.output_path = programs::make_output_name(
        settings.input_path, settings.output_type == OUTPUT_WAVE ? ".wav" : ".raw");
  return !error && names > 0;
}

}  // namespace

void print_usage() {
  std::fprintf(programs::console(), "  Usage:  PALVO <in.file> [<out.file>] [<-option>]\n");
  std::fprintf(programs::console(), "  <option> -R     output raw PCM file\n");
  std::fprintf(programs::console(), "           -W     output WAVE file(default)\n");
  std::fprintf(programs::console(), "           -H     half rate decode\n");
  std::fflush(programs::console());
  programs::end_process(1);
}

DecoderSettings parse_command_line(int argc, char** argv) {
  DecoderSettings settings;
  if (!scan_arguments(argc, argv, settings)) print_usage();
  return settings;
}

std::string output_path_of(int argc, char** argv) {
  DecoderSettings settings;
  // The result is ignored: after an error the path is whatever the scan had reached, empty if no
  // file name came before it.
  scan_arguments(argc, argv, settings);
  return settings.output_path;
}

}  // namespace programs::palvo
