#include "encoder/psycho2/abs_threshold.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace encoder {
namespace {

// Threshold in quiet (dB, two decimals) of the Layer II threshold table of model 1 at `rate`,
// for its entry lines 1..48 step 1, 50..96 step 2, 100..192 step 4, 200..last step 8:
// min(68, 3.64 F^-0.8 - 6.5 e^(-0.6 (F - 3.3)^2) + 0.001 F^4), F = line * rate / 1024 kHz.
double table_quiet(int line, double rate_hz) {
  const double f = line * rate_hz / 1024.0 / 1000.0;
  const double q = 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) +
                   0.001 * std::pow(f, 4.0);
  return std::round(std::min(68.0, q) * 100.0) / 100.0;
}

int next_table_line(int line) {
  if (line < 48) return line + 1;
  if (line < 96) return line + 2 - line % 2;
  if (line < 192) return line + 4 - line % 4;
  return line + 8 - line % 8;
}

constexpr double TOP_Q = 96.0;
// 10^((96 + 41.837) / 10) as stored, about the energy of a full-scale sinusoid.
constexpr float TOP_VALUE = 60776765194240.0f;

// Q per line following the rule: the quiet value of the first table entry above the line,
// and TOP_Q from the table's last line up.
void rule_q(double rate_hz, int last_line, double* q) {
  int entry = 1;
  for (int l = 0; l < MODEL2_LINES; ++l) {
    if (l >= last_line) {
      q[l] = TOP_Q;
      continue;
    }
    while (entry <= l) entry = next_table_line(entry);
    q[l] = table_quiet(entry, rate_hz);
  }
}

void set_q(double* q, int from, int to, double value) {
  for (int l = from; l <= to; ++l) q[l] = value;
}

void lower_q(double* q, int from, int to) {
  for (int l = from; l <= to; ++l) q[l] = std::round(q[l] * 100.0 - 1.0) / 100.0;
}

struct Rows {
  float value[3][MODEL2_LINES];
};

// Each row is built on another rate's curve, with the departures the stored rows carry.
Rows build_rows() {
  Rows rows{};
  double q[3][MODEL2_LINES];
  rule_q(32000.0, 480, q[0]);
  set_q(q[0], 472, 479, 51.03);

  rule_q(44100.0, 464, q[1]);
  for (auto [from, to] : {std::pair{50, 51}, {100, 103}, {144, 147}, {248, 255}, {264, 271},
                          {304, 367}})
    lower_q(q[1], from, to);
  set_q(q[1], 368, 463, 69.13);

  rule_q(48000.0, 432, q[2]);
  set_q(q[2], 332, 335, 68.00);
  set_q(q[2], 428, 431, TOP_Q);

  for (int r = 0; r < 3; ++r)
    for (int l = 0; l < MODEL2_LINES; ++l)
      rows.value[r][l] = q[r][l] == TOP_Q
                             ? TOP_VALUE
                             : static_cast<float>(std::pow(10.0, (q[r][l] + 41.837) / 10.0));
  return rows;
}

const Rows ROWS = build_rows();

}  // namespace

const float (&ABS_THRESHOLD_ROWS)[3][MODEL2_LINES] = ROWS.value;

void load_absolute_threshold(double* abs_threshold, int index) {
  if (index < 0 || index > 2) index = 0;
  for (int j = 0; j < MODEL2_LINES; ++j) abs_threshold[j] = ABS_THRESHOLD_ROWS[index][j];
}

}  // namespace encoder
