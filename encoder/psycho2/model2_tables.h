// Set-up of psychoacoustic model 2: window, partitions, spreading function and thresholds.
#pragma once

#include <algorithm>

#include "encoder/psycho2/abs_threshold.h"
#include "encoder/psycho2/fft_energy_phase.h"

namespace encoder {

inline constexpr int MODEL2_PARTITIONS = 63;
inline constexpr int MODEL2_SPREAD_ROW = 64;

// Critical band edges in Hz; band m spans BAND_EDGES[m - 1] .. BAND_EDGES[m] (m = 1..26).
inline constexpr double BAND_EDGES[27] = {0,    100,  200,  300,  400,  510,   630,   770,   920,
                                          1080, 1270, 1480, 1720, 2000, 2320,  2700,  3150,  3700,
                                          4400, 5300, 6400, 7700, 9500, 12000, 15500, 25000, 30000};
// Minimum SNR in dB by trunc(Bark + 0.5), 0..25.
inline constexpr double MIN_SNR[26] = {20,  20,  20,  20,  20,  17,  15,  10,  7,
                                       4.4, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5,
                                       4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 3.5, 3.5};
inline constexpr double NMT = 5.5;  // noise masking tone, dB
// Initial per-line threshold memory, above any energy a 16-bit block can reach.
inline constexpr double MODEL2_THRESHOLD_CEILING = 60802371420160.0;

// A layer's blocks: samples read per block, the buffer windowed, the samples it keeps and
// the position they come from (also the samples each block moves on).
struct Model2Blocks {
  int new_samples;
  int buffer_length;
  int kept;
  int advance;
};
inline constexpr Model2Blocks MODEL2_BLOCKS_L1 = {448, 1024, 576, 384};
inline constexpr Model2Blocks MODEL2_BLOCKS_L2 = {576, 1056, 480, 576};
// A channel's history row: the buffer of either layer.
inline constexpr int MODEL2_HISTORY =
    std::max(MODEL2_BLOCKS_L1.buffer_length, MODEL2_BLOCKS_L2.buffer_length);
// A block's spectrum is predicted from this many blocks before it.
inline constexpr int MODEL2_PREDICTED_FROM = 2;

// Everything model 2 builds on its first call and keeps for the run (a plain zero-filled
// block): the tables of the run's rate and layer and the per-channel history of earlier blocks.
struct Model2Setup {
  // Block parameters: samples read per block, buffer length, samples kept, and the
  // position the kept samples come from.
  int new_samples;
  int buffer_length;
  int kept;
  int advance;
  int partition_count;  // partitions holding lines (63, or fewer at 32 kHz and the low rates)

  double window[MODEL2_FFT_SIZE];
  int partition_of_line[MODEL2_LINES];
  int partition_lines[MODEL2_PARTITIONS];    // 0 for empty slots
  double partition_bark[MODEL2_PARTITIONS];  // mean Bark of the lines; 0 for empty slots
  double spreading[MODEL2_PARTITIONS][MODEL2_PARTITIONS];  // [b][k]: share of k counted at b
  // spreading transposed, [k][b], and padded with zeros to a row of four-lane groups
  double spreading_by_source[MODEL2_PARTITIONS][MODEL2_SPREAD_ROW];
  double spread_norm[MODEL2_PARTITIONS];  // row sums of spreading
  double tmn[MODEL2_PARTITIONS];          // tone masking noise, dB
  double abs_threshold[MODEL2_LINES];

  double magnitude_history[2][2][MODEL2_LINES];  // [channel][slot][line]
  double phase_history[2][2][MODEL2_LINES];
  double prev_threshold[2][MODEL2_LINES];  // 32 x the previous block's threshold
};

// Rate index (encoder/settings.h) of trunc(rate_hz), each rate within 200 Hz: 44100 -> 0,
// 48000 -> 1, 32000 -> 2, 22050 -> 3, 24000 -> 4, 16000 -> 5; anything else throws
// std::invalid_argument.
int model2_rate_index(double rate_hz);

// 10^((x + y) / 10) of the spreading function at d = 1.05 x (Bark distance), or 0 where the
// function falls to -100 dB or below.
double spreading_function(double d);

// Fills `setup` (zero-filled on entry) for `rate_hz` (as model2_rate_index accepts) and
// `layer` (1: 448 new samples in a 1024 buffer; anything else: 576 in 1056), with histories
// zero and prev_threshold at MODEL2_THRESHOLD_CEILING.
void setup_model2(Model2Setup& setup, double rate_hz, int layer);

}  // namespace encoder
