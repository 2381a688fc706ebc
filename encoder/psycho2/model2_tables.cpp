#include "encoder/psycho2/model2_tables.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "encoder/settings.h"
#include "format/pi.h"

namespace encoder {
namespace {

using format::PI;

double line_bark(int j, double rate_hz) {
  const double f = j * rate_hz / MODEL2_FFT_SIZE;
  int m = 1;
  while (m < 26 && f > BAND_EDGES[m]) ++m;
  return (m - 1) + (f - BAND_EDGES[m - 1]) / (BAND_EDGES[m] - BAND_EDGES[m - 1]);
}

void set_block_params(Model2Setup& s, int layer) {
  const Model2Blocks& b = layer == 1 ? MODEL2_BLOCKS_L1 : MODEL2_BLOCKS_L2;
  s.new_samples = b.new_samples;
  s.buffer_length = b.buffer_length;
  s.kept = b.kept;
  s.advance = b.advance;
}

// A partition opens where a line lies more than 0.33 Bark above the partition's first line.
// Some rates inside the accepted windows (e.g. 43929.75 Hz) would open a 64th; the last slot
// then keeps the remaining lines.
void build_partitions(Model2Setup& s, double rate_hz) {
  double bark[MODEL2_LINES];
  for (int j = 0; j < MODEL2_LINES; ++j) bark[j] = line_bark(j, rate_hz);
  int p = 0;
  int first = 0;
  double sum = 0.0;
  for (int j = 0; j < MODEL2_LINES; ++j) {
    if (j > 0 && bark[j] - bark[first] > 0.33 && p < MODEL2_PARTITIONS - 1) {
      s.partition_bark[p] = sum / s.partition_lines[p];
      ++p;
      first = j;
      sum = 0.0;
    }
    s.partition_of_line[j] = p;
    ++s.partition_lines[p];
    sum += bark[j];
  }
  s.partition_bark[p] = sum / s.partition_lines[p];
  s.partition_count = p + 1;
}

}  // namespace

int model2_rate_index(double rate_hz) {
  const int index = find_rate_index(static_cast<long>(rate_hz));
  // The settings' check refuses such a rate first; this keeps the tables' rows in reach.
  if (index < 0) throw std::invalid_argument("sampling rate not supported");
  return index;
}

double spreading_function(double d) {
  double x = 0.0;
  if (d >= 0.5 && d <= 2.5) x = 8.0 * ((d - 0.5) * (d - 0.5) - 2.0 * (d - 0.5));
  const double e = d + 0.474;
  const double y = 15.811389 + 7.5 * e - 17.5 * std::sqrt(1.0 + e * e);
  if (y <= -100.0) return 0.0;
  return std::exp((x + y) * 0.2302585093);
}

void setup_model2(Model2Setup& s, double rate_hz, int layer) {
  load_absolute_threshold(s.abs_threshold, model2_rate_index(rate_hz));
  set_block_params(s, layer);
  for (int i = 0; i < MODEL2_FFT_SIZE; ++i)
    s.window[i] = 0.5 * (1.0 - std::cos(2.0 * PI * (i - 0.5) / MODEL2_FFT_SIZE));
  for (int c = 0; c < 2; ++c)
    std::fill(std::begin(s.prev_threshold[c]), std::end(s.prev_threshold[c]),
              MODEL2_THRESHOLD_CEILING);
  build_partitions(s, rate_hz);
  // Every slot takes part, so the empty slots at 32 kHz (Bark 0) add to every row's norm.
  for (int b = 0; b < MODEL2_PARTITIONS; ++b)
    for (int k = 0; k < MODEL2_PARTITIONS; ++k)
      s.spreading[b][k] = s.spreading_by_source[k][b] =
          spreading_function(1.05 * (s.partition_bark[b] - s.partition_bark[k]));
  for (int b = 0; b < MODEL2_PARTITIONS; ++b) {
    s.tmn[b] = std::max(15.5 + s.partition_bark[b], 24.5);
    double sum = 0.0;
    for (int k = 0; k < MODEL2_PARTITIONS; ++k) sum += s.spreading[b][k];
    s.spread_norm[b] = sum;
  }
}

}  // namespace encoder
