#include "encoder/psycho2/psycho_model2.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "encoder/psycho2/model2_tables.h"
#include "format/frame_header.h"
#include "format/memory.h"

namespace encoder {

// Per-call scratch. Each call writes every value it reads before reading it, so one block
// serves all the calls of a run.
struct Model2Work {
  double re[MODEL2_FFT_SIZE];
  double im[MODEL2_FFT_SIZE];
  double energy[MODEL2_FFT_SIZE];
  double phase[MODEL2_FFT_SIZE];
  double unpredictability[MODEL2_LINES];
  double threshold[MODEL2_LINES];
  double eb[MODEL2_PARTITIONS];
  double cb[MODEL2_PARTITIONS];
  double ecb[MODEL2_PARTITIONS];
  double ctb[MODEL2_PARTITIONS];
  double bc[MODEL2_PARTITIONS];
  double nb[MODEL2_PARTITIONS];
  double smr[2][format::SUBBANDS];
};

namespace {

using format::SUBBANDS;
constexpr int MIN_RULE_SUBBANDS = 13;  // subbands below this compare with the smallest threshold
constexpr int LINES_PER_WINDOW = 17;

double log_db(double x) { return 4.342944819 * std::log(x); }

// Shifts the kept samples down, appends the new ones (advancing *pcm) and windows the block.
void fill_block(const Model2Setup& s, const int16_t*& pcm, int16_t* buffer, Model2Work& w) {
  for (int i = 0; i < s.buffer_length; ++i) {
    buffer[i] = i < s.kept ? buffer[i + s.advance] : *pcm++;
    if (i < MODEL2_FFT_SIZE) {
      w.re[i] = s.window[i] * buffer[i];
      w.im[i] = 0.0;
    }
  }
}

// Lines rounded up to whole groups of four lanes.
constexpr int LINE_LANES = (MODEL2_LINES + 3) / 4 * 4;

// The square roots and quotients of the unpredictability, all lines side by side (each lane the
// scalar operations on its own line's values), zero where the denominator is. The square root
// in lanes is the processor's: the sums of squares are never negative, so std::sqrt would give
// the same (it only differs in setting errno, which keeps the compiler from using lanes).
void unpredictability_baseline(const double* dx, const double* dy, const double* denom,
                               double* out) {
  for (int j = 0; j < LINE_LANES; j += 2) {
    const __m128d x = _mm_loadu_pd(dx + j), y = _mm_loadu_pd(dy + j);
    const __m128d d = _mm_loadu_pd(denom + j);
    const __m128d u = _mm_div_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y))), d);
    _mm_storeu_pd(out + j, _mm_andnot_pd(_mm_cmpeq_pd(d, _mm_setzero_pd()), u));
  }
}

#ifdef SIMD_AVX2_FMA_PATH
SIMD_TARGET_AVX2_FMA void unpredictability_avx2(const double* dx, const double* dy,
                                                const double* denom, double* out) {
  for (int j = 0; j < LINE_LANES; j += 4) {
    const __m256d x = _mm256_loadu_pd(dx + j), y = _mm256_loadu_pd(dy + j);
    const __m256d d = _mm256_loadu_pd(denom + j);
    const __m256d u =
        _mm256_div_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y))), d);
    _mm256_storeu_pd(out + j,
                     _mm256_andnot_pd(_mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_EQ_OQ), u));
  }
}
#endif

// Unpredictability of every line against the linear prediction from the two previous blocks,
// whose slot_new entries are then overwritten by this block.
void predict(Model2Setup& s, int ch, int slot_new, int slot_old, Model2Work& w,
             simd::CpuPath path) {
  double* mag_new = s.magnitude_history[ch][slot_new];
  double* phase_new = s.phase_history[ch][slot_new];
  const double* mag_old = s.magnitude_history[ch][slot_old];
  const double* phase_old = s.phase_history[ch][slot_old];
  // The distances line by line, then their lengths in lanes (the padding lines divide 0 by 1).
  double dx[LINE_LANES], dy[LINE_LANES], denom[LINE_LANES], unpredictability[LINE_LANES];
  for (int j = 0; j < MODEL2_LINES; ++j) {
    const double r_pred = 2.0 * mag_old[j] - mag_new[j];
    const double phi_pred = 2.0 * phase_old[j] - phase_new[j];
    const double r = std::sqrt(w.energy[j]);
    const double phi = w.phase[j];
    mag_new[j] = r;
    phase_new[j] = phi;
    dx[j] = r * std::cos(phi) - r_pred * std::cos(phi_pred);
    dy[j] = r * std::sin(phi) - r_pred * std::sin(phi_pred);
    denom[j] = r + std::fabs(r_pred);
  }
  for (int j = MODEL2_LINES; j < LINE_LANES; ++j) {
    dx[j] = dy[j] = 0.0;
    denom[j] = 1.0;
  }
  SIMD_PICK(path, unpredictability_avx2, unpredictability_baseline)
  (dx, dy, denom, unpredictability);
  for (int j = 0; j < MODEL2_LINES; ++j) w.unpredictability[j] = unpredictability[j];
}

// The spread sums of every partition b over the sources k in ascending order, all b side by
// side: a term of zero spreading (which the sum used to skip) adds +0 to a sum of non-negative
// finite terms, which leaves it as it was.
[[gnu::always_inline]] inline void spread_sums(const Model2Setup& s, const Model2Work& w,
                                               double* ecb, double* ctb) {
  for (int b = 0; b < MODEL2_SPREAD_ROW; ++b) ecb[b] = ctb[b] = 0.0;
  for (int k = 0; k < MODEL2_PARTITIONS; ++k) {
    const double e = w.eb[k];
    const double c = w.cb[k];
    const double* spread = s.spreading_by_source[k];
    for (int b = 0; b < MODEL2_SPREAD_ROW; ++b) {
      ecb[b] += spread[b] * e;
      ctb[b] += spread[b] * c;
    }
  }
}

void spread_baseline(const Model2Setup& s, const Model2Work& w, double* ecb, double* ctb) {
  spread_sums(s, w, ecb, ctb);
}

#ifdef SIMD_AVX2_FMA_PATH
SIMD_TARGET_AVX2_FMA void spread_avx2(const Model2Setup& s, const Model2Work& w, double* ecb,
                                      double* ctb) {
  spread_sums(s, w, ecb, ctb);
}
#endif

// Partition sums, spreading, tonality and the partition threshold nb.
void partition_threshold(const Model2Setup& s, Model2Work& w, simd::CpuPath path) {
  std::fill(std::begin(w.eb), std::end(w.eb), 0.0);
  std::fill(std::begin(w.cb), std::end(w.cb), 0.0);
  for (int j = 0; j < MODEL2_LINES; ++j) {
    const int p = s.partition_of_line[j];
    w.eb[p] += w.energy[j];
    w.cb[p] += w.energy[j] * w.unpredictability[j];
  }
  double ecb[MODEL2_SPREAD_ROW];
  double ctb[MODEL2_SPREAD_ROW];
  SIMD_PICK(path, spread_avx2, spread_baseline)(s, w, ecb, ctb);
  for (int b = 0; b < MODEL2_PARTITIONS; ++b) {
    w.ecb[b] = ecb[b];
    w.ctb[b] = ecb[b] == 0.0 ? 0.0 : ctb[b] / ecb[b];
  }
  for (int b = 0; b < MODEL2_PARTITIONS; ++b) {
    const double c = std::clamp(w.ctb[b], 0.05, 0.5);
    const double tb = -0.434294482 * std::log(c) - 0.301029996;
    double snr = tb * s.tmn[b] + (1.0 - tb) * NMT;
    snr = std::max(snr, MIN_SNR[static_cast<int>(s.partition_bark[b] + 0.5)]);
    w.bc[b] = std::exp(-snr * 0.2302585093);
    const double norm = s.spread_norm[b] * s.partition_lines[b];
    w.nb[b] = norm != 0.0 ? w.ecb[b] * w.bc[b] / norm : 0.0;
  }
}

// Line thresholds; Layer I may not rise more than 15 dB above the previous block's.
void line_threshold(Model2Setup& s, int ch, int layer, Model2Work& w) {
  double* prev = s.prev_threshold[ch];
  for (int j = 0; j < MODEL2_LINES; ++j) {
    const double t = std::max(w.nb[s.partition_of_line[j]], s.abs_threshold[j]);
    w.threshold[j] = layer == 1 ? std::max(0.00316 * t, std::min(t, prev[j])) : t;
    prev[j] = 32.0 * t;
  }
}

// SMR over 17-line windows; neighbouring windows share their edge line.
void block_smr(Model2Work& w, double* smr) {
  for (int sb = 0; sb < SUBBANDS; ++sb) {
    const int first = 16 * sb;
    double energy = 0.0;
    double sum = 0.0;
    double least = MODEL2_THRESHOLD_CEILING;
    for (int j = first; j < first + LINES_PER_WINDOW; ++j) {
      energy += w.energy[j];
      sum += w.threshold[j];
      least = std::min(least, w.threshold[j]);
    }
    smr[sb] =
        sb < MIN_RULE_SUBBANDS ? log_db(energy / (LINES_PER_WINDOW * least)) : log_db(energy / sum);
  }
}

}  // namespace

void psycho_model2(const int16_t* pcm, int16_t* buffer, int ch, int layer, double* out,
                   double rate_hz, Model2State& state, simd::CpuPath path) {
  if (!state.setup) {
    format::OwnedBlock<Model2Setup> fresh = format::obtain_block<Model2Setup>();
    setup_model2(*fresh, rate_hz, layer);
    state.setup = std::move(fresh);
    state.slot_new = 0;
    state.slot_old = 1;
  }
  if (layer != 1 && layer != 2) return;
  Model2Setup& s = *state.setup;
  if (!state.work) state.work = format::obtain_block<Model2Work>();
  Model2Work& w = *state.work;
  for (int g = 0; g < layer; ++g) {
    fill_block(s, pcm, buffer, w);
    fft_energy_phase(w.re, w.im, w.energy, w.phase, MODEL2_FFT_SIZE, path);
    // Slots hold a channel's two latest blocks; Layer I toggles once per frame, in channel 0.
    if (layer == 2 || ch == 0) {
      state.slot_new = 1 - state.slot_new;
      state.slot_old = 1 - state.slot_old;
    }
    predict(s, ch, state.slot_new, state.slot_old, w, path);
    partition_threshold(s, w, path);
    line_threshold(s, ch, layer, w);
    block_smr(w, w.smr[g]);
  }
  for (int sb = 0; sb < SUBBANDS; ++sb)
    out[sb] = layer == 1 ? w.smr[0][sb] : std::max(w.smr[0][sb], w.smr[1][sb]);
}

}  // namespace encoder
