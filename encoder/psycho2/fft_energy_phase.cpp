#include "encoder/psycho2/fft_energy_phase.h"

#include <cmath>
#include <utility>

#include "format/pi.h"

namespace encoder {
namespace {

constexpr int STAGES = 10;
using format::PI;

// Per-stage twiddle step cos(pi/h), -sin(pi/h) for h = 512 >> s, s = 0..8.
struct TwiddleSteps {
  double wr[STAGES - 1];
  double wi[STAGES - 1];
};

const TwiddleSteps& twiddle_steps() {
  static const TwiddleSteps steps = [] {
    TwiddleSteps t{};
    for (int s = 0; s < STAGES - 1; ++s) {
      const int h = (MODEL2_FFT_SIZE / 2) >> s;
      t.wr[s] = std::cos(PI / h);
      t.wi[s] = -std::sin(PI / h);
    }
    return t;
  }();
  return steps;
}

// One butterfly stage of half-span h; the twiddle advances by complex multiplication after
// each offset, so rounding follows that recurrence rather than direct cos/sin per offset.
void butterfly_stage(double* re, double* im, int h, double wr, double wi) {
  double ur = 1.0;
  double ui = 0.0;
  for (int j = 0; j < h; ++j) {
    for (int i = j; i < MODEL2_FFT_SIZE; i += 2 * h) {
      const double ar = re[i], ai = im[i];
      const double br = re[i + h], bi = im[i + h];
      re[i] = ar + br;
      im[i] = ai + bi;
      const double dr = ar - br;
      const double di = ai - bi;
      re[i + h] = dr * ur - di * ui;
      im[i + h] = dr * ui + di * ur;
    }
    const double next_ur = ur * wr - ui * wi;
    ui = ur * wi + ui * wr;
    ur = next_ur;
  }
}

// Last stage (h = 1, twiddle 1) fused with energy and phase; even positions become lines
// 0..511 after the permutation, so only they carry the energy floor.
void last_stage(double* re, double* im, double* energy, double* phase) {
  for (int p = 0; p < MODEL2_FFT_SIZE; p += 2) {
    const double ar = re[p], ai = im[p];
    const double br = re[p + 1], bi = im[p + 1];
    re[p] = ar + br;
    im[p] = ai + bi;
    re[p + 1] = ar - br;
    im[p + 1] = ai - bi;

    energy[p] = re[p] * re[p] + im[p] * im[p];
    if (energy[p] <= 0.0005) {
      energy[p] = 0.0005;
      phase[p] = 0.0;
    } else {
      phase[p] = std::atan2(im[p], re[p]);
    }
    const int q = p + 1;
    energy[q] = re[q] * re[q] + im[q] * im[q];
    phase[q] = energy[q] == 0.0 ? 0.0 : std::atan2(im[q], re[q]);
  }
}

int bit_reverse(int i) {
  int r = 0;
  for (int b = 0; b < STAGES; ++b) r |= ((i >> b) & 1) << (STAGES - 1 - b);
  return r;
}

}  // namespace

void fft_energy_phase(double* re, double* im, double* energy, double* phase, int n) {
  if (n != MODEL2_FFT_SIZE) return;
  const TwiddleSteps& steps = twiddle_steps();
  for (int s = 0; s < STAGES - 1; ++s)
    butterfly_stage(re, im, (MODEL2_FFT_SIZE / 2) >> s, steps.wr[s], steps.wi[s]);
  last_stage(re, im, energy, phase);
  for (int i = 0; i < MODEL2_FFT_SIZE; ++i) {
    const int r = bit_reverse(i);
    if (r <= i) continue;
    std::swap(re[i], re[r]);
    std::swap(im[i], im[r]);
    std::swap(energy[i], energy[r]);
    std::swap(phase[i], phase[r]);
  }
}

}  // namespace encoder
