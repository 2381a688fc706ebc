// Psychoacoustic model 2: signal-to-mask ratios from spectral unpredictability.
#pragma once

#include <cstdint>

#include "format/memory.h"
#include "simd/cpu_path.h"

namespace encoder {

struct Model2Setup;

// Everything model 2 keeps between calls of one run: the set-up tables of the first call's
// rate and layer, the spectra of earlier blocks, the history slot indices and a scratch block. The
// frame loop owns one per run; a fresh state starts a fresh run.
struct Model2Work;

struct Model2State {
  format::OwnedBlock<Model2Setup> setup;  // built by the first call
  format::OwnedBlock<Model2Work> work;    // each call's scratch, obtained by the first, kept
  int slot_new = 0;                       // history slot the current block writes
  int slot_old = 1;                       // history slot of the previous block
};

// SMRs in dB of subbands 0..31 for channel `ch` (0 or 1) of one frame, written to out[0..31].
// pcm: the channel's row of the frame; Layer I reads pcm[0..447] (64 carried-over samples, then
// the frame's 384), Layer II pcm[0..1151] in two blocks of 576. buffer: the channel's history
// row (MODEL2_HISTORY values, encoder/psycho2/model2_tables.h; zero at the start of the run),
// updated in place. layer: 1 or 2; any other value only runs the first-call set-up. rate_hz: any
// rate model2_rate_index accepts; the first call's rate and layer fix the tables for the run, and
// any other rate throws std::invalid_argument. The kernels are those of `path`.
void psycho_model2(const int16_t* pcm, int16_t* buffer, int ch, int layer, double* out,
                   double rate_hz, Model2State& state, simd::CpuPath path);

}  // namespace encoder
