#include "encoder/psycho2/abs_threshold.h"

#include <array>
#include <cmath>
#include <utility>

#include "encoder/psycho1/model1_tables.h"
#include "encoder/settings.h"

namespace encoder {
namespace {

constexpr double TOP_Q = 96.0;
// 10^((96 + 41.837) / 10) as stored, about the energy of a full-scale sinusoid.
constexpr float TOP_VALUE = 60776765194240.0f;

// Q per line following the rule: the threshold in quiet of the first entry above the line in
// model 1's Layer II table of the curve's rate, and TOP_Q from the table's last line up.
void rule_q(int curve_rate, double* q) {
  const ThresholdTable& table = load_threshold_table(2, curve_rate);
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

using Row = std::array<float, MODEL2_LINES>;

// Row r: at an MPEG-1 rate built on another rate's curve with the departures the stored row
// carries, at a low rate on the rate's own curve by the rule alone; only the model 1 table of
// that curve is loaded.
Row build_row(int r) {
  double q[MODEL2_LINES];
  if (r >= LSF_RATE_INDEX) {
    rule_q(r, q);
  } else if (r == 0) {
    rule_q(2, q);  // 32 kHz curve
    set_q(q, 472, 479, 51.03);
  } else if (r == 1) {
    rule_q(0, q);  // 44.1 kHz curve
    for (auto [from, to] :
         {std::pair{50, 51}, {100, 103}, {144, 147}, {248, 255}, {264, 271}, {304, 367}})
      lower_q(q, from, to);
    set_q(q, 368, 463, 69.13);
  } else {
    rule_q(1, q);  // 48 kHz curve
    set_q(q, 332, 335, 68.00);
    set_q(q, 428, 431, TOP_Q);
  }
  Row row;
  for (int l = 0; l < MODEL2_LINES; ++l)
    row[l] = q[l] == TOP_Q ? TOP_VALUE : static_cast<float>(std::pow(10.0, (q[l] + 41.837) / 10.0));
  return row;
}

// Each row is built on its first use only: a run needs one of them.
template <int R>
const Row& row() {
  static const Row built = build_row(R);
  return built;
}

}  // namespace

const float* abs_threshold_row(int index) {
  static constexpr const Row& (*ROWS[RATE_COUNT])() = {row<0>, row<1>, row<2>,
                                                       row<3>, row<4>, row<5>};
  return ROWS[index >= 0 && index < RATE_COUNT ? index : 0]().data();
}

void load_absolute_threshold(double* abs_threshold, int index) {
  const float* row = abs_threshold_row(index);
  for (int j = 0; j < MODEL2_LINES; ++j) abs_threshold[j] = row[j];
}

}  // namespace encoder
