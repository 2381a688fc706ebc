#include <cmath>

#include "encoder/psycho1/model1_types.h"

namespace encoder {

double db_sum(double a, double b) {
  return 10.0 * std::log10(std::pow(10.0, a / 10.0) + std::pow(10.0, b / 10.0));
}

}  // namespace encoder
