#include "programs/ostrel/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/fatal.h"
#include "format/files.h"
#include "ostrel/common.h"

namespace encoder {
namespace {

constexpr int DEFAULT_LAYER = 2;
constexpr long DEFAULT_RATE_HZ = 44100;
constexpr long DEFAULT_KBPS = 192;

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
  long kbps = DEFAULT_KBPS;
  int emphasis = 0;
  int copyright = 0, original = 0, has_crc = 0;
  long threads = 1;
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
      // Worker threads: -T0 is one per online processor.
      case 'T':
      case 't':
        r.threads = parse_number(p);
        if (r.threads < 0 || r.threads > OSTREL_MAX_THREADS) {
          r.messages += "-T threads must be 0..64\n";
          r.error = true;
        }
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

// Only the bitrate's existence in the layer's row matters here, not its index.
void check_mode_bitrate(int layer, int mode, long kbps) {
  bitrate_index_of(layer, mode_check_kbps(mode, kbps));
}

}  // namespace

long parse_number(const char*& cursor) {
  const long value = std::strtol(cursor, nullptr, 10);  // saturates on overflow
  while (std::isdigit(static_cast<unsigned char>(*cursor))) ++cursor;
  return value;
}

int bitrate_index_of(int layer, long kbps) {
  const int index = find_bitrate_index(layer, kbps);
  if (index != 0) return index;
  const int* row = format::BITRATE_KBPS[layer - 1];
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
  format::print_music_specs(h.layer, h.mode, format::BITRATE_KBPS[h.layer - 1][h.bitrate_index],
                            format::SAMPLE_RATE_HZ[h.sampling_frequency], format::console());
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
  h.sampling_frequency = sampling_index_of(r.rate_hz);
  h.bitrate_index = bitrate_index_of(layer, r.kbps);
  h.emphasis = r.emphasis;
  h.copyright = r.copyright;
  h.original = r.original;
  h.has_crc = r.has_crc;
  if (r.error || !r.input) print_usage();
  settings.model = r.model;
  settings.threads = static_cast<int>(r.threads);
  settings.input_path = r.input;
  settings.output_path = r.output ? std::string(r.output) : derived_output_name(r.input, layer);
  if (!open_pcm_input(input, settings.input_path))
    format::fatal(format::console(), "Could not open '%s'...\n", settings.input_path.c_str());
  read_wave_header(input, params, settings.sample_count);
  check_mode_bitrate(layer, h.mode, r.kbps);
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
