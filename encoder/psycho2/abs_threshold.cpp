#include "encoder/psycho2/abs_threshold.h"

#include <cmath>
#include <utility>

#include "encoder/psycho1/model1_tables.h"

namespace encoder {
namespace {

constexpr double TOP_Q = 96.0;
// 10^((96 + 41.837) / 10) as stored, about the energy of a full-scale sinusoid.
constexpr float TOP_VALUE = 60776765194240.0f;

// Q per line following the rule: the threshold in quiet of the first entry above the line in
// model 1's Layer II table of the curve's rate, and TOP_Q from the table's last line up.
void rule_q(int curve_sampling_frequency, double* q) {
  const ThresholdTable& table = load_threshold_table(2, curve_sampling_frequency);
  const int last_line = table.entries[table.count - 1].line;
  int entry = 1;
  for (int l = 0; l < MODEL2_LINES; ++l) {
    if (l >= last_line) {
      q[l] = TOP_Q;
      continue;
    }
    while (table.entries[entry].line <= l) ++entry;
    q[l] = table.entries[entry].quiet;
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
  rule_q(2, q[0]);  // 32 kHz curve
  set_q(q[0], 472, 479, 51.03);

  rule_q(0, q[1]);  // 44.1 kHz curve
  for (auto [from, to] :
       {std::pair{50, 51}, {100, 103}, {144, 147}, {248, 255}, {264, 271}, {304, 367}})
    lower_q(q[1], from, to);
  set_q(q[1], 368, 463, 69.13);

  rule_q(1, q[2]);  // 48 kHz curve
  set_q(q[2], 332, 335, 68.00);
  set_q(q[2], 428, 431, TOP_Q);

  for (int r = 0; r < 3; ++r)
    for (int l = 0; l < MODEL2_LINES; ++l)
      rows.value[r][l] = q[r][l] == TOP_Q
                             ? TOP_VALUE
                             : static_cast<float>(std::pow(10.0, (q[r][l] + 41.837) / 10.0));
  return rows;
}

const Rows& rows() {
  static const Rows built = build_rows();
  return built;
}

}  // namespace

const float (&ABS_THRESHOLD_ROWS)[3][MODEL2_LINES] = rows().value;

void load_absolute_threshold(double* abs_threshold, int index) {
  if (index < 0 || index > 2) index = 0;
  for (int j = 0; j < MODEL2_LINES; ++j) abs_threshold[j] = rows().value[index][j];
}

}  // namespace encoder
