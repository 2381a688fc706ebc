// make_sample: writes a short built-in test signal as a 16-bit PCM WAVE file: two tones, a
// burst of noise, an exponential sweep and a stretch of silence, the same on every run.
//   make_sample <out.wav> [seconds (default 3)] [rate in Hz (default 44100)] [channels 1|2]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/pi.h"

namespace {

using format::PI;

void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Deterministic noise in -1..1 from a 32-bit linear congruential generator.
struct Noise {
  uint32_t state = 12345;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// One sample of channel ch at time t seconds out of `total`: quarters of tones, noise, sweep,
// and a fading tone into silence; the right channel runs a little different.
double signal(double t, double total, int ch, Noise& noise) {
  const double q = t / total;
  const double shift = ch == 1 ? 1.5 : 1.0;
  if (q < 0.25)
    return 0.4 * std::sin(2 * PI * 440.0 * shift * t) + 0.2 * std::sin(2 * PI * 3520.0 * t);
  if (q < 0.45) return 0.3 * noise.next();
  if (q < 0.85) {
    // Exponential sweep 50 Hz .. 16 kHz over its stretch.
    const double start = 0.45 * total;
    const double length = 0.40 * total;
    const double k = std::log(16000.0 / 50.0);
    const double phase = 2 * PI * 50.0 * length / k * (std::exp(k * (t - start) / length) - 1);
    return 0.5 * std::sin(ch == 1 ? phase * 0.999 : phase);
  }
  if (q < 0.9) return 0.3 * std::sin(2 * PI * 1000.0 * t) * (0.9 - q) / 0.05;
  return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: make_sample <out.wav> [seconds] [rate_hz] [channels]\n");
    return 1;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
  const int rate_hz = argc > 3 ? std::atoi(argv[3]) : 44100;
  const int channels = argc > 4 ? std::atoi(argv[4]) : 2;
  if (!(seconds > 0 && seconds <= 3600) || rate_hz < 8000 || rate_hz > 96000 ||
      (channels != 1 && channels != 2)) {
    std::fprintf(stderr, "make_sample: bad length, rate or channel count\n");
    return 1;
  }

  const auto frames = static_cast<uint32_t>(seconds * rate_hz);
  std::vector<int16_t> pcm(static_cast<std::size_t>(frames) * channels);
  Noise noise;
  for (uint32_t i = 0; i < frames; ++i)
    for (int ch = 0; ch < channels; ++ch) {
      const double v = signal(static_cast<double>(i) / rate_hz, seconds, ch, noise);
      pcm[static_cast<std::size_t>(i) * channels + ch] =
          static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0));
    }

  const uint32_t data_bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::string out = "RIFF";
  put_le(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);
  put_le(out, channels, 2);
  put_le(out, rate_hz, 4);
  put_le(out, rate_hz * channels * 2, 4);
  put_le(out, channels * 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, data_bytes, 4);
  for (int16_t s : pcm) put_le(out, static_cast<uint16_t>(s), 2);

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "make_sample: could not create '%s'\n", argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "make_sample: could not write '%s'\n", argv[1]);
    return 1;
  }
  std::printf("%s: %.2f s, %d Hz, %d channel%s, %u sample frames\n", argv[1], seconds, rate_hz,
              channels, channels == 1 ? "" : "s", frames);
  return 0;
}
