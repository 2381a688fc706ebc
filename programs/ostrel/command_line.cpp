#include "programs/ostrel/command_line.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "ostrel/common.h"
#include "programs/common/fatal.h"
#include "programs/common/files.h"
#include "programs/common/labels.h"

namespace programs::ostrel {
namespace {

constexpr int DEFAULT_LAYER = 2;
constexpr long DEFAULT_RATE_HZ = 44100;
constexpr int MODEL_1 = 1;                   // -Pm, the default
constexpr int MODEL_2 = 2;                   // -Pa
constexpr int DEFAULT_LABEL_PAD_BYTES = 16;  // --dls without --pad: variable X-PAD
constexpr int SHORT_PAD_BYTES = 4;

// A rate of each bitrate table: MPEG-1's and the low rates'.
constexpr int ANY_MPEG1_RATE = 44100;
constexpr int ANY_LOW_RATE = 22050;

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
  int mode = OSTREL_MODE_STEREO;
  int model = MODEL_1;
  long rate_hz = DEFAULT_RATE_HZ;
  long kbps = 0;  // when given; the default follows the final rate
  bool kbps_given = false;
  int emphasis = 0;
  int copyright = 0, original = 0, has_crc = 0;
  long threads = 1;
  bool dab = false;
  long pad = -1;  // when given
  const char* dls = nullptr;
  double dls_seconds = DEFAULT_LABEL_SECONDS;
  const char* input = nullptr;
  const char* output = nullptr;
  bool error = false;
  std::string messages;  // for standard error, printed after the banner
};

// The sub-letters of -M, -P and -D and what each selects.
constexpr char MODE_LETTERS[] = "sSdDjJmM";
constexpr int MODE_VALUES[] = {OSTREL_MODE_STEREO,       OSTREL_MODE_STEREO,
                               OSTREL_MODE_DUAL_CHANNEL, OSTREL_MODE_DUAL_CHANNEL,
                               OSTREL_MODE_JOINT_STEREO, OSTREL_MODE_JOINT_STEREO,
                               OSTREL_MODE_MONO,         OSTREL_MODE_MONO};
constexpr char MODEL_LETTERS[] = "mMaA";
constexpr int MODEL_VALUES[] = {MODEL_1, MODEL_1, MODEL_2, MODEL_2};
constexpr char EMPHASIS_LETTERS[] = "n5c";
constexpr int EMPHASIS_VALUES[] = {0, 1, 3};

// When the character at `p` is one of `letters`, stores its value, consumes it and returns
// true; otherwise leaves it to be read as the next option letter.
bool take_choice(const char*& p, const char* letters, const int* values, int& target) {
  // strchr also finds the terminating zero, so without this test an argument that ends here, such
  // as -m, would index past the values and move p beyond its end.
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
      // Worker threads: -T0 is one per online processor.
      case 'T':
      case 't':
        // A count of its own digits: a bare -T or a sign is no count.
        r.threads = std::isdigit(static_cast<unsigned char>(*p)) ? parse_number(p) : -1;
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

// The value of a long option: after its "=", or the next argument. Null when there is none.
const char* long_value(const char* arg, std::size_t name_length, int& i, int argc, char** argv) {
  if (arg[name_length] == '=') return arg + name_length + 1;
  return i + 1 < argc ? argv[++i] : nullptr;
}

// Whether `arg` names one of the long options (alone or with "=value").
bool is_long(const char* arg, const char* name) {
  const std::size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

// The DAB options, "--" and a name; false for anything else, which is read as single letters as
// it always was.
bool scan_long_option(int& i, int argc, char** argv, ScanResult& r) {
  const char* arg = argv[i];
  if (std::strcmp(arg, "--dab") == 0) {
    r.dab = true;
    return true;
  }
  if (is_long(arg, "--pad")) {
    const char* v = long_value(arg, 5, i, argc, argv);
    char* end = nullptr;
    r.pad = v && std::isdigit(static_cast<unsigned char>(*v)) ? std::strtol(v, &end, 10) : -1;
    if (r.pad < 0 || *end != '\0' || r.pad > 196) {
      r.messages += "--pad needs a number of X-PAD bytes: 0, 4 or 6 to 196\n";
      r.error = true;
    }
    return true;
  }
  if (is_long(arg, "--dls-time")) {
    const char* v = long_value(arg, 10, i, argc, argv);
    char* end = nullptr;
    r.dls_seconds =
        v && (std::isdigit(static_cast<unsigned char>(*v)) || *v == '.') ? std::strtod(v, &end) : 0;
    if (!(r.dls_seconds > 0 && r.dls_seconds <= 86400) || *end != '\0') {
      r.messages += "--dls-time needs a number of seconds above 0\n";
      r.error = true;
    }
    return true;
  }
  if (is_long(arg, "--dls")) {
    r.dls = long_value(arg, 5, i, argc, argv);
    if (!r.dls || !*r.dls) {
      r.messages += "--dls needs the name of a text file\n";
      r.error = true;
    }
    return true;
  }
  return false;
}

ScanResult scan_arguments(int argc, char** argv) {
  ScanResult r;
  for (int i = 1; i < argc && !r.error; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-' && arg[1] == '-' && scan_long_option(i, argc, argv, r)) continue;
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
  return programs::make_output_name(input, layer == 1 ? ".mpa" : ".mp2");
}

// The bitrates of the layer's table at the rate: MPEG-1's or, at 16, 22.05 and 24 kHz, the low
// rates'.
[[noreturn]] void illegal_bitrate(int layer, int rate_hz) {
  std::fprintf(programs::console(), " *Illegal bitrate...\n  layer%s supports:\n   ",
               programs::layer_label(layer));
  for (int i = 1; i < 15; ++i)
    std::fprintf(programs::console(), "%3d ", ostrel_bitrate_kbps_at(layer, rate_hz, i));
  programs::fatal(programs::console(), "(kbps)\n");
}

bool in_table(int layer, int rate_hz, long kbps) {
  for (int i = 1; i < 15; ++i)
    if (ostrel_bitrate_kbps_at(layer, rate_hz, i) == kbps) return true;
  return false;
}

int bitrate_of(const ScanResult& r, int layer, int rate_hz) {
  return r.kbps_given ? static_cast<int>(r.kbps) : ostrel_default_bitrate_kbps(layer, rate_hz);
}

// DAB frames: the CRC word is part of them; labels want X-PAD, short where the frames have no
// room for the variable default.
void set_dab(const ScanResult& r, ostrel_settings& s, EncoderSettings& settings) {
  s.dab = 1;
  s.crc = 1;
  s.pad_bytes = r.pad >= 0 ? static_cast<int>(r.pad) : 0;
  if (r.dls && r.pad < 0) {
    s.pad_bytes = DEFAULT_LABEL_PAD_BYTES;
    if (ostrel_check_settings(&s, nullptr, 0) != OSTREL_OK) s.pad_bytes = SHORT_PAD_BYTES;
  }
  if (r.dls)
    settings.labels = load_labels(r.dls, r.dls_seconds, ostrel_stream_sample_rate(s.sample_rate));
}

// The library's encoder for the final settings. Every value but the bitrate's fit to the mode
// has been checked on its own by then; running out of memory ends as everywhere else.
void create_encoder(const ostrel_settings& s, Encoder& encoder) {
  if (s.dab) {
    // What DAB alone refuses is told as such; the rest as without DAB.
    ostrel_settings plain = s;
    plain.dab = 0;
    plain.pad_bytes = 0;
    char why[128];
    if (ostrel_check_settings(&plain, nullptr, 0) == OSTREL_OK &&
        ostrel_check_settings(&s, why, sizeof why) != OSTREL_OK)
      programs::fatal(programs::console(), "%s\n", why);
  }
  ostrel_encoder* e = nullptr;
  const int code = ostrel_encoder_create(&s, &e);
  if (code == OSTREL_ERROR_BITRATE) illegal_bitrate(s.layer, s.sample_rate);
  if (code == OSTREL_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
  if (code != OSTREL_OK) programs::fatal(programs::console(), "%s\n", ostrel_error_string(code));
  encoder.reset(e);
}

}  // namespace

long parse_number(const char*& cursor) {
  const long value = std::strtol(cursor, nullptr, 10);  // saturates on overflow
  while (std::isdigit(static_cast<unsigned char>(*cursor))) ++cursor;
  return value;
}

void check_sample_rate(long rate_hz) {
  // No accepted rate lies outside the range of int.
  if (rate_hz >= INT_MIN && rate_hz <= INT_MAX &&
      ostrel_stream_sample_rate(static_cast<int>(rate_hz)) != 0)
    return;
  std::fprintf(programs::console(), "sampling frequency %ldHz is not supported...\n", rate_hz);
  // Then the rates there are, as the library lists them.
  int rates[8];
  const size_t count = std::min(ostrel_sample_rates(rates, std::size(rates)), std::size(rates));
  std::string line = "ostrel encodes";
  for (size_t i = 0; i < count; ++i)
    line += (i == 0 ? " " : i + 1 == count ? " or " : ", ") + std::to_string(rates[i]);
  programs::fatal(programs::console(), "%s Hz (each within 200 Hz)\n", line.c_str());
}

void check_bitrate(int layer, int rate_hz, long kbps, const char* input) {
  if (in_table(layer, ANY_MPEG1_RATE, kbps) || in_table(layer, ANY_LOW_RATE, kbps)) return;
  // The list is the table of the rate in use: a WAVE file's, whose rate replaces -S.
  const uint32_t file_rate = input ? wave_file_rate(input) : 0;
  const bool usable = file_rate > 0 && file_rate <= INT_MAX &&
                      ostrel_stream_sample_rate(static_cast<int>(file_rate)) != 0;
  illegal_bitrate(layer, usable ? static_cast<int>(file_rate) : rate_hz);
}

void print_usage() {
  for (const char* line : USAGE) std::fprintf(programs::console(), "%s\n", line);
  std::fflush(programs::console());
  programs::end_process(1);
}

void print_settings(const EncoderSettings& settings) {
  const ostrel_settings& s = settings.codec;
  std::fprintf(programs::console(), "  input file : %s\n  output file: %s\n",
               settings.input_path.c_str(), settings.output_path.c_str());
  programs::print_music_specs(s.layer, s.mode, s.bitrate_kbps,
                              ostrel_stream_sample_rate(s.sample_rate), programs::console());
  std::fprintf(programs::console(),
               "               copy right %d, original %d, error protection %d\n", s.copyright,
               s.original, s.crc);
  std::fprintf(programs::console(), "               psychoacoustic model %s, de-emphasis %s\n",
               MODEL_LABELS[s.model], EMPHASIS_LABELS[s.emphasis]);
}

void parse_command_line(int argc, char** argv, EncoderSettings& settings, PcmInput& input,
                        OutputFile& output, Encoder& encoder) {
  ostrel_settings& s = settings.codec;
  const ScanResult r = scan_arguments(argc, argv);
  std::fputs(r.messages.c_str(), stderr);
  if (r.layer != 1 && r.layer != 2) print_usage();
  s.layer = static_cast<int>(r.layer);
  s.mode = r.mode;
  s.channels = r.mode == OSTREL_MODE_MONO ? 1 : 2;
  check_sample_rate(r.rate_hz);
  s.sample_rate = static_cast<int>(r.rate_hz);
  s.bitrate_kbps = bitrate_of(r, s.layer, s.sample_rate);
  check_bitrate(s.layer, s.sample_rate, r.kbps_given ? r.kbps : s.bitrate_kbps, r.input);
  s.emphasis = r.emphasis;
  s.copyright = r.copyright;
  s.original = r.original;
  s.crc = r.has_crc;
  if (!r.error && !r.dab && (r.pad >= 0 || r.dls)) {
    std::fputs("--pad and --dls need --dab\n", stderr);
    print_usage();
  }
  if (r.error || !r.input) print_usage();
  s.model = r.model;
  s.threads = static_cast<int>(r.threads);
  settings.input_path = r.input;
  settings.output_path = r.output ? std::string(r.output) : derived_output_name(r.input, s.layer);
  if (!open_pcm_input(input, settings.input_path))
    programs::fatal(programs::console(), "Could not open '%s'...\n", settings.input_path.c_str());
  programs::require_output_name(input.file, r.output != nullptr);
  read_wave_header(input, s, settings.sample_count);
  s.bitrate_kbps = bitrate_of(r, s.layer, s.sample_rate);
  if (r.dab) set_dab(r, s, settings);
  create_encoder(s, encoder);
  programs::OutputError error;
  output.file = programs::open_output(settings.output_path, input.file, error);
  if (error == programs::OutputError::IS_INPUT)
    programs::fatal(stderr, "Output file '%s' is the input file...\n",
                    settings.output_path.c_str());
  if (!output.file)
    programs::fatal(programs::console(), "Could not create '%s'...\n",
                    settings.output_path.c_str());
  output.name = settings.output_path;
}

std::string output_path_of(int argc, char** argv) {
  // The scan changes nothing outside its result, so parse_command_line can repeat it and get the
  // same names; the messages are dropped here and printed there.
  const ScanResult r = scan_arguments(argc, argv);
  if (r.output) return r.output;
  return r.input ? derived_output_name(r.input, r.layer) : std::string();
}

}  // namespace programs::ostrel
