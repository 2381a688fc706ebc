// snr: signal-to-noise ratio of a decoded WAVE file against the original it was encoded from.
// The codec delays its output, so every delay from 0 to a small maximum is tried and the best
// alignment is reported: "SNR %.2f dB at delay %ld samples (%ld sample frames compared)".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// Sample frames: one Layer II frame, beyond the delay of either layer.
constexpr long DEFAULT_MAX_DELAY = 1152;

struct Wave {
  int channels = 0;
  long rate_hz = 0;
  std::vector<int16_t> samples;  // interleaved
  long frames() const { return static_cast<long>(samples.size()) / channels; }
};

struct Failure {
  std::string message;
};

uint32_t le(const std::string& bytes, std::size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// Reads a 16-bit PCM WAVE file. Chunk sizes are trusted only as far as the file reaches, so a
// streamed header (sizes 0xFFFFFFFF) reads the data up to the end of the file.
Wave read_wave(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"cannot open '" + path + "'"};
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    throw Failure{"'" + path + "' is not a WAVE file"};
  Wave wave;
  bool have_format = false;
  uint64_t offset = 12;
  while (offset + 8 <= bytes.size()) {
    const std::string id = bytes.substr(offset, 4);
    const uint64_t size = le(bytes, offset + 4, 4);
    const uint64_t body = offset + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
      if (le(bytes, body, 2) != 1 || le(bytes, body + 14, 2) != 16)
        throw Failure{"'" + path + "' is not 16-bit PCM"};
      wave.channels = static_cast<int>(le(bytes, body + 2, 2));
      wave.rate_hz = le(bytes, body + 4, 4);
      if (wave.channels < 1) throw Failure{"'" + path + "' has no channels"};
      have_format = true;
    } else if (id == "data") {
      if (!have_format) break;
      const uint64_t end = std::min<uint64_t>(body + size, bytes.size());
      const uint64_t frame_bytes = 2 * static_cast<uint64_t>(wave.channels);
      const uint64_t count = (end - body) / frame_bytes * wave.channels;
      wave.samples.resize(count);
      for (uint64_t i = 0; i < count; ++i)
        wave.samples[i] = static_cast<int16_t>(le(bytes, body + 2 * i, 2));
      return wave;
    }
    offset = body + size + (size & 1);
  }
  throw Failure{"'" + path + "' has no PCM data"};
}

struct Alignment {
  long delay = -1;
  long frames = 0;
  double snr_db = -std::numeric_limits<double>::infinity();
};

// SNR in dB of decoded[n + delay] against original[n] over the frames both hold; +inf when
// they are identical there, -inf when the original is silent and the decoded signal is not.
Alignment compare_at(const Wave& original, const Wave& decoded, long delay) {
  Alignment a;
  a.delay = delay;
  a.frames = std::min(original.frames(), decoded.frames() - delay);
  const std::size_t n = static_cast<std::size_t>(a.frames) * original.channels;
  const int16_t* o = original.samples.data();
  const int16_t* x = decoded.samples.data() + static_cast<std::size_t>(delay) * decoded.channels;
  // Exact integer sums over blocks short enough that 64 bits cannot overflow (each term is
  // below 2^32); they vectorise, which keeps a search over thousands of delays quick.
  constexpr std::size_t BLOCK = std::size_t{1} << 20;
  double signal = 0.0, noise = 0.0;
  for (std::size_t start = 0; start < n; start += BLOCK) {
    const std::size_t stop = std::min(n, start + BLOCK);
    int64_t block_signal = 0, block_noise = 0;
    for (std::size_t i = start; i < stop; ++i) {
      const int64_t s = o[i], e = s - x[i];
      block_signal += s * s;
      block_noise += e * e;
    }
    signal += static_cast<double>(block_signal);
    noise += static_cast<double>(block_noise);
  }
  if (noise == 0.0)
    a.snr_db = std::numeric_limits<double>::infinity();
  else
    a.snr_db = signal == 0.0 ? -std::numeric_limits<double>::infinity()
                             : 10.0 * std::log10(signal / noise);
  return a;
}

// The delay in 0..max_delay with the highest SNR; the smallest such delay on a tie.
Alignment best_alignment(const Wave& original, const Wave& decoded, long max_delay) {
  Alignment best;
  for (long d = 0; d <= max_delay && d < decoded.frames(); ++d) {
    const Alignment a = compare_at(original, decoded, d);
    if (a.frames > 0 && (best.delay < 0 || a.snr_db > best.snr_db)) best = a;
  }
  return best;
}

long parse_delay(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 0 || v > 1000000)
    throw Failure{std::string("bad maximum delay '") + text + "'"};
  return v;
}

int run(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::printf("  Usage:  snr <original.wav> <decoded.wav> [<max delay>]\n");
    return 1;
  }
  const long max_delay = argc == 4 ? parse_delay(argv[3]) : DEFAULT_MAX_DELAY;
  const Wave original = read_wave(argv[1]);
  const Wave decoded = read_wave(argv[2]);
  if (original.channels != decoded.channels)
    throw Failure{"channel counts differ: " + std::to_string(original.channels) + " and " +
                  std::to_string(decoded.channels)};
  if (original.rate_hz != decoded.rate_hz)
    throw Failure{"sampling rates differ: " + std::to_string(original.rate_hz) + " Hz and " +
                  std::to_string(decoded.rate_hz) + " Hz"};
  const Alignment best = best_alignment(original, decoded, max_delay);
  if (best.delay < 0) throw Failure{"no samples to compare"};
  std::printf("SNR %.2f dB at delay %ld samples (%ld sample frames compared)\n", best.snr_db,
              best.delay, best.frames);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    std::fprintf(stderr, "snr: %s\n", f.message.c_str());
    return 1;
  }
}
