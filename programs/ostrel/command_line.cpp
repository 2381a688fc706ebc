#include "programs/ostrel/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/fatal.h"
#include "format/files.h"

namespace encoder {
namespace {

constexpr int DEFAULT_LAYER = 2;
constexpr long DEFAULT_RATE_HZ = 44100;

const char* const USAGE[10] = {
    "  Usage:  PALVO <in.file> [<out.file>] [<-option>]",
    "  <option> -L[12]   layerI, layerII (default:2)",
    "           -M[sdjm] Stereo, Dual, Joint stereo, Mono (default:s)",
    "           -P[ma]   psychoacoustic model MUSICAM, AT&T (default:m)",
    "           -Snum    input sampling rate in Hz (default:44100)",
    "           -Bnum    output bitrate in kbps (default:192)",
    "           -D[n5c]  de-emphasis None, 50/15 microsec., CCITT J.17 (default:n)",
    "           -C       copyright-bit on (default:off)",
    "           -O       original-bit on (default:off)",
    "           -E       error-protection on (default:off)",
};

// What the scan collects before anything is checked.
struct ScanResult {
  long layer = DEFAULT_LAYER;
  int mode = format::MODE_STEREO;
  int model = MODEL_1;
  long rate_hz = DEFAULT_RATE_HZ;
  long kbps = 0;  // when given; the default depends on the rate
  bool kbps_given = false;
  int emphasis = 0;
  int copyright = 0, original = 0, has_crc = 0;
  const char* input = nullptr;
  const char* output = nullptr;
  bool error = false;
  std::string messages;  // for standard error, printed after the banner
};

// The sub-letters of -M, -P and -D and what each selects.
constexpr char MODE_LETTERS[] = "sSdDjJmM";
constexpr int MODE_VALUES[] = {format::MODE_STEREO, format::MODE_STEREO, format::MODE_DUAL,
                               format::MODE_DUAL,   format::MODE_JOINT,  format::MODE_JOINT,
                               format::MODE_SINGLE, format::MODE_SINGLE};
constexpr char MODEL_LETTERS[] = "mMaA";
constexpr int MODEL_VALUES[] = {MODEL_1, MODEL_1, MODEL_2, MODEL_2};
constexpr char EMPHASIS_LETTERS[] = "n5c";
constexpr int EMPHASIS_VALUES[] = {0, 1, 3};

// When the character at `p` is one of `letters`, stores its value, consumes it and returns
// true; otherwise leaves it to be read as the next option letter.
bool take_choice(const char*& p, const char* letters, const int* values, int& target) {
  if (*p == '\0') return false;
  const char* hit = std::strchr(letters, *p);
  if (!hit) return false;
  target = values[hit - letters];
  ++p;
  return true;
}

// Reads the option letters of one argument after its "-"; an error does not stop the rest of
// the argument from being read.
void scan_options(const char* p, ScanResult& r) {
  while (*p) {
    const char letter = *p++;
    switch (letter) {
      case 'l':
        r.layer = parse_number(p);
        break;
      case 'M':
      case 'm':
        if (!take_choice(p, MODE_LETTERS, MODE_VALUES, r.mode)) r.error = true;
        break;
      case 'P':
      case 'p':
        if (!take_choice(p, MODEL_LETTERS, MODEL_VALUES, r.model)) r.error = true;
        break;
      case 'S':
      case 's':
        r.rate_hz = parse_number(p);
        break;
      case 'B':
      case 'b':
        r.kbps = parse_number(p);
        r.kbps_given = true;
        break;
      case 'D':
      case 'd':
        if (!take_choice(p, EMPHASIS_LETTERS, EMPHASIS_VALUES, r.emphasis)) {
          r.messages += "-d emp must be n/5/c\n";
          r.error = true;
        }
        break;
      case 'C':
      case 'c':
        r.copyright = 1;
        break;
      case 'O':
      case 'o':
        r.original = 1;
        break;
      case 'E':
      case 'e':
        r.has_crc = 1;
        break;
      default:
        r.messages += std::string("unrec option ") + letter + "\n";
        r.error = true;
    }
  }
}

ScanResult scan_arguments(int argc, char** argv) {
  ScanResult r;
  for (int i = 1; i < argc && !r.error; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      scan_options(arg + 1, r);
    } else if (!r.input) {
      r.input = arg;
    } else if (!r.output) {
      r.output = arg;
    } else {
      r.error = true;
    }
  }
  return r;
}

std::string derived_output_name(const char* input, long layer) {
  return format::make_output_name(input, layer == 1 ? ".mpa" : ".mp2");
}

long bitrate_of(const ScanResult& r, int layer, int id) {
  return r.kbps_given ? r.kbps : default_kbps(layer, id);
}

// Before the input is open a bitrate must be the layer's at one of the rates: a WAVE file's rate
// may still replace the command line's. One the layer has at no rate fails with the list of the
// command line's rate.
void check_first_bitrate(const ScanResult& r, format::FrameHeader& h) {
  const long kbps = bitrate_of(r, h.layer, h.id);
  const int other_id = h.id == format::ID_LSF ? format::ID_MPEG1 : format::ID_LSF;
  if (find_bitrate_index(h.layer, other_id, kbps) == 0)
    h.bitrate_index = bitrate_index_of(h.layer, h.id, kbps);
}

// The bitrate index at the header's final rate (a WAVE file's rate may have replaced the command
// line's); at an MPEG-1 rate the mode must allow the bitrate, of which only the existence in
// the layer's row matters here, not its index.
void check_final_bitrate(const ScanResult& r, format::FrameHeader& h) {
  const long kbps = bitrate_of(r, h.layer, h.id);
  h.bitrate_index = bitrate_index_of(h.layer, h.id, kbps);
  if (h.id == format::ID_MPEG1) bitrate_index_of(h.layer, h.id, mode_check_kbps(h.mode, kbps));
}

}  // namespace

long parse_number(const char*& cursor) {
  const long value = std::strtol(cursor, nullptr, 10);  // saturates on overflow
  while (std::isdigit(static_cast<unsigned char>(*cursor))) ++cursor;
  return value;
}

int bitrate_index_of(int layer, int id, long kbps) {
  const int index = find_bitrate_index(layer, id, kbps);
  if (index != 0) return index;
  const int* row = bitrate_row(layer, id);
  std::fprintf(format::console(), " *Illegal bitrate...\n  layer%s supports:\n   ",
               format::LAYER_LABELS[layer - 1]);
  for (int i = 1; i < 15; ++i) std::fprintf(format::console(), "%3d ", row[i]);
  format::fatal(format::console(), "(kbps)\n");
}

void print_usage() {
  for (const char* line : USAGE) std::fprintf(format::console(), "%s\n", line);
  std::fflush(format::console());
  format::end_process(1);
}

void print_settings(const format::CodingParams& params, int model, const std::string& input_path,
                    const std::string& output_path) {
  const format::FrameHeader& h = *params.frame_header;
  std::fprintf(format::console(), "  input file : %s\n  output file: %s\n", input_path.c_str(),
               output_path.c_str());
  format::print_music_specs(h.layer, h.mode, format::bitrate_kbps(h), format::sample_rate_hz(h),
                            format::console());
  std::fprintf(format::console(),
               "               copy right %d, original %d, error protection %d\n", h.copyright,
               h.original, h.has_crc);
  std::fprintf(format::console(), "               psychoacoustic model %s, de-emphasis %s\n",
               MODEL_LABELS[model], EMPHASIS_LABELS[h.emphasis]);
}

void parse_command_line(int argc, char** argv, format::CodingParams& params,
                        EncoderSettings& settings, PcmInput& input, OutputFile& output) {
  format::FrameHeader& h = *params.frame_header;
  const ScanResult r = scan_arguments(argc, argv);
  std::fputs(r.messages.c_str(), stderr);
  if (r.layer != 1 && r.layer != 2) print_usage();
  const int layer = static_cast<int>(r.layer);
  h.layer = layer;
  h.mode = r.mode;
  h.mode_extension = 0;
  set_rate(h, rate_index_of(r.rate_hz));
  check_first_bitrate(r, h);
  h.emphasis = r.emphasis;
  h.copyright = r.copyright;
  h.original = r.original;
  h.has_crc = r.has_crc;
  if (r.error || !r.input) print_usage();
  settings.model = r.model;
  settings.input_path = r.input;
  settings.output_path = r.output ? std::string(r.output) : derived_output_name(r.input, layer);
  if (!open_pcm_input(input, settings.input_path))
    format::fatal(format::console(), "Could not open '%s'...\n", settings.input_path.c_str());
  format::require_output_name(input.file, r.output != nullptr);
  read_wave_header(input, params, settings.sample_count);
  check_final_bitrate(r, h);
  format::OutputError error;
  output.file = format::open_output(settings.output_path, input.file, error);
  if (error == format::OutputError::IS_INPUT)
    format::fatal(stderr, "Output file '%s' is the input file...\n", settings.output_path.c_str());
  if (!output.file)
    format::fatal(format::console(), "Could not create '%s'...\n", settings.output_path.c_str());
  output.name = settings.output_path;
}

std::string output_path_of(int argc, char** argv) {
  const ScanResult r = scan_arguments(argc, argv);
  if (r.output) return r.output;
  return r.input ? derived_output_name(r.input, r.layer) : std::string();
}

}  // namespace encoder
